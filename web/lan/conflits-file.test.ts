import { describe, expect, it } from 'vitest';
import { choixSurLigne, conflitsDeLaFile, estConflitDeFile } from './conflits-file';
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

  it('« Garder » part de la ligne montrée : son op_uuid ; sur une fiche supprimée, l’op_uuid de cette suppression', () => {
    expect(choixSurLigne({ distant: hote })).toEqual({ base: 'h-2', supprimee: false });
    expect(choixSurLigne({ distant: { id: 'r1', titre_rencontre: 'sans op' } })).toEqual({ base: '', supprimee: false });
    expect(choixSurLigne({ distant: { id: 'r1' }, supprime: { deleted_by: 'patron', op_uuid: 'sup-1' } })).toEqual({ base: 'sup-1', supprimee: true });
    // A deletion the host gave no identity of (an older host, or no tombstone held): "".
    expect(choixSurLigne({ distant: { id: 'r1' }, supprime: { deleted_by: 'patron' } })).toEqual({ base: '', supprimee: true });
    expect(choixSurLigne({ distant: { id: 'r1' } })).toEqual({ base: '', supprimee: true });
  });

  it('seuls les conflits Wi-Fi du collaborateur sont ceux de sa file', () => {
    expect([estConflitDeFile({ source: 'wifi' }), estConflitDeFile({ source: 'wifi', enBase: true }), estConflitDeFile({ source: 'paquet' })]).toEqual([true, false, false]);
  });
});
