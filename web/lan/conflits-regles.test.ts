import { describe, expect, it } from 'vitest';
import type { ConflitSync } from '../store/paquet-sync';
import { enteteVersion, ligneResolue, texteSuppression } from './conflits-regles';

const T = 'membres_farnolt';
const MAINTENANT = '2026-03-14T10:00:00.000Z';
const patron = { id: 'm1', nom_entrepreneur: 'Patron', version_enregistrement: 3, cree_le: '2026-01-02T08:00:00.000Z', est_exemple: false };

describe('a deletion on one side of a conflict', () => {
  const suppressionTiree: ConflitSync = { table: T, id: 'm1', local: patron, distant: { id: 'm1' }, source: 'wifi', enBase: true };
  const formulaire: ConflitSync = { ...suppressionTiree, local: { id: 'm1', nom_entrepreneur: 'Formulaire' }, stockee: 'distant' };

  it.each([
    ['pulled deletion kept: no row, the deletion stands', suppressionTiree, 'distant', null],
    ['pulled deletion, the owner’s row kept one version up with its creation time', suppressionTiree, 'local', { ...patron, version_enregistrement: 4, op_uuid: 'op', modifie_le: MAINTENANT }],
    ['form over a deletion, the deletion kept: no row', formulaire, 'distant', null],
    ['form over a deletion kept: a record created now', formulaire, 'local', { id: 'm1', nom_entrepreneur: 'Formulaire', version_enregistrement: 2, op_uuid: 'op', cree_le: MAINTENANT, modifie_le: MAINTENANT }],
  ] as const)('%s', (_cas, conflit, choix, attendu) => {
    expect(ligneResolue(conflit, choix, 'op', MAINTENANT).ligne).toEqual(attendu);
  });
});

describe('what the dialog says of a deleted side', () => {
  const base: ConflitSync = { table: T, id: 'm1', local: patron, distant: { id: 'm1', op_uuid: 'op-s' }, source: 'wifi', enBase: true };
  it.each([
    ['deleted on the other device, by whom and when (local time)', { ...base, supprime: { deleted_by: 'kadi', deleted_at: '2026-03-12T09:15:00.000Z' } }, "Version distante : fiche supprimée sur l'autre appareil par kadi le 12/03/2026 à 10:15."],
    ['by whom only', { ...base, supprime: { deleted_by: 'kadi' } }, "Version distante : fiche supprimée sur l'autre appareil par kadi."],
    ['nothing known', base, "Version distante : fiche supprimée sur l'autre appareil."],
    ['the collaborator’s own deletion held', { ...base, local: { id: 'm1' }, distant: patron, supprime: { deleted_by: 'kadi' } }, 'Ma version locale : fiche supprimée sur cet appareil par kadi.'],
    ['no side deleted', { ...base, distant: patron }, null],
  ] as const)('%s', (_cas, conflit, attendu) => {
    expect(texteSuppression(conflit)).toBe(attendu);
  });

  it('the head of a deleted side says so instead of a version', () => {
    expect([enteteVersion('Ma version locale', patron), enteteVersion('Version distante / Maître', { id: 'm1' })]).toEqual([
      'Ma version locale (v3)',
      'Version distante / Maître (supprimée)',
    ]);
  });
});
