import { describe, expect, it } from 'vitest';
import { baseDuChoix, conflitsDeLaFile, estConflitDeFile } from './conflits-file';
import type { MutationWifi } from './file-hors-ligne';

const T = 'rencontres_club_entrepreneurs';
const modif = (op: string, id: string, titre: string, plus: Partial<MutationWifi> = {}): MutationWifi => ({
  op_uuid: op,
  type: 'upsert',
  table: T,
  record: { id, titre_rencontre: titre, op_uuid: op },
  cree_le: '2026-03-02T09:00:00.000Z',
  auteur: 'kadi',
  attente: 'conflit',
  ...plus,
});
const hote = { id: 'r1', titre_rencontre: 'Chez le patron', op_uuid: 'h-2' };

describe('conflitsDeLaFile', () => {
  it('une fenêtre par fiche : la dernière version retenue face à la ligne du dernier refus ; ni les envoyables ni un autre compte', () => {
    const file = [
      modif('1', 'r1', 'Première', { current: { ...hote, op_uuid: 'h-1' } }),
      modif('2', 'r2', 'Autre', { attente: undefined }),
      modif('3', 'r1', 'Seconde'),
      modif('4', 'r1', 'Gardée', { current: hote }),
      modif('5', 'r3', 'Moussa', { auteur: 'moussa', current: hote }),
    ];
    expect(conflitsDeLaFile(file, 'kadi')).toEqual([{ table: T, id: 'r1', local: file[3].record, distant: hote, source: 'wifi' }]);
    expect(conflitsDeLaFile(file, null)).toEqual([]);
  });

  it('des suppressions : la fiche supprimée chez l’hôte (qui, quand), ou la suppression retenue du collaborateur', () => {
    const supprimeeHote = modif('1', 'r1', 'Malgré tout', { current: null, supprime: { deleted_by: 'patron', deleted_at: '2026-03-02T08:00:00.000Z' } });
    const suppression: MutationWifi = { op_uuid: '2', type: 'delete', table: T, id: 'r2', cree_le: '2026-03-02T09:00:00.000Z', auteur: 'kadi', attente: 'conflit', current: { ...hote, id: 'r2' } };
    expect(conflitsDeLaFile([supprimeeHote, suppression], 'kadi')).toEqual([
      { table: T, id: 'r1', local: supprimeeHote.record, distant: { id: 'r1' }, source: 'wifi', supprime: { deleted_by: 'patron', deleted_at: '2026-03-02T08:00:00.000Z' } },
      { table: T, id: 'r2', local: { id: 'r2', op_uuid: '2' }, distant: { ...hote, id: 'r2' }, source: 'wifi', supprime: { deleted_by: 'kadi', deleted_at: '2026-03-02T09:00:00.000Z' } },
    ]);
  });

  it('« Garder » part de la ligne montrée : son op_uuid, ou rien (création choisie) sur une fiche supprimée', () => {
    expect(baseDuChoix({ distant: hote })).toBe('h-2');
    expect(baseDuChoix({ distant: { id: 'r1' } })).toBeNull();
    expect(baseDuChoix({ distant: { id: 'r1', titre_rencontre: 'sans op' } })).toBe('');
  });

  it('seuls les conflits Wi-Fi du collaborateur sont ceux de sa file', () => {
    expect([estConflitDeFile({ source: 'wifi' }), estConflitDeFile({ source: 'wifi', enBase: true }), estConflitDeFile({ source: 'paquet' })]).toEqual([true, false, false]);
  });
});
