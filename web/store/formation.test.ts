import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from './base';
import {
  compterFichesFormation,
  enregistrerResultatFormation,
  lireResultatsFormation,
  type ResultatFormation,
} from './formation';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const ligne = (apprenant: string, moduleId: string, note: number, autres: Partial<ResultatFormation> = {}): ResultatFormation => ({
  id: `${apprenant}::${moduleId}`,
  apprenant_id: apprenant,
  module_id: moduleId,
  etat: note >= 14 ? 'reussi' : 'en_cours',
  note,
  reference: `CERT-VLN-${moduleId.toUpperCase()}-0001`,
  ...autres,
});

describe('reading one learner’s results', () => {
  it('keeps the learner’s rows only, and of each field only what has its type', async () => {
    await baseLocale.formation.bulkPut([
      ligne('Awa Kouba', 'module1', 16, { date_reussite: '01/02/2026', date_delivrance: '01/02/2026' }),
      ligne('Awa Kouba', 'module2', 8),
      ligne('Jean Malonga', 'module1', 20),
      // Hand-edited rows: a mark as text, an absurd mark, dates that are not text, no module id.
      { id: 'x1', apprenant_id: 'Awa Kouba', module_id: 'module3', note: '16', date_reussite: 5, reference: 'R3' },
      { id: 'x2', apprenant_id: 'Awa Kouba', module_id: 'module4', note: 1e9 },
      { id: 'x3', apprenant_id: 'Awa Kouba', note: 20 },
      // A learner name compared as text.
      { id: 'x4', apprenant_id: 1234, module_id: 'module5', note: 12 },
    ]);
    expect(await lireResultatsFormation('Awa Kouba')).toEqual({
      module1: { note: 16, dateReussite: '01/02/2026', dateDelivrance: '01/02/2026', reference: 'CERT-VLN-MODULE1-0001' },
      module2: { note: 8, reference: 'CERT-VLN-MODULE2-0001' },
      module3: { reference: 'R3' },
      module4: {},
    });
    expect(Object.keys(await lireResultatsFormation('Jean Malonga'))).toEqual(['module1']);
    expect(await lireResultatsFormation('1234')).toEqual({ module5: { note: 12 } });
    expect(await lireResultatsFormation('Personne')).toEqual({});
  });
});

describe('writing an attempt', () => {
  it('works from the stored row and replaces every other row of the learner for the module', async () => {
    await baseLocale.formation.bulkPut([
      { id: 'ancien', apprenant_id: 'Awa Kouba', module_id: 'module2', note: 16, reference: 'CERT-VLN-MODULE2-4242' },
      ligne('Jean Malonga', 'module2', 20),
    ]);
    const vus: unknown[] = [];
    const ecrite = await enregistrerResultatFormation('Awa Kouba', 'module2', (precedent) => {
      vus.push(precedent);
      return ligne('Awa Kouba', 'module2', Math.max(precedent?.note ?? 0, 8), { reference: precedent?.reference ?? 'neuve' });
    });
    expect(vus).toEqual([{ note: 16, reference: 'CERT-VLN-MODULE2-4242' }]);
    expect(ecrite).toMatchObject({ id: 'Awa Kouba::module2', note: 16, reference: 'CERT-VLN-MODULE2-4242' });
    expect((await baseLocale.formation.toArray()).map((l) => l.id).sort()).toEqual(['Awa Kouba::module2', 'Jean Malonga::module2']);
  });

  it('the first attempt sees no stored row', async () => {
    let vu: unknown = 'pas appelé';
    await enregistrerResultatFormation('Awa Kouba', 'module1', (precedent) => {
      vu = precedent;
      return ligne('Awa Kouba', 'module1', 4);
    });
    expect(vu).toBeUndefined();
    expect(await baseLocale.formation.get('Awa Kouba::module1')).toMatchObject({ note: 4, etat: 'en_cours' });
  });

  it('a failing rule writes nothing', async () => {
    await expect(
      enregistrerResultatFormation('Awa Kouba', 'module1', () => {
        throw new Error('règle');
      }),
    ).rejects.toThrow('règle');
    expect(await baseLocale.formation.count()).toBe(0);
  });
});

describe('training records per module', () => {
  it('counts rows flagged est_formation only; a table outside the catalogue counts 0', async () => {
    const fiche = (id: string, est_formation: unknown) => ({ id, op_uuid: id, version_enregistrement: 1, cree_le: '', modifie_le: '', est_formation });
    await baseLocale.tableModule('membres_farnolt').bulkPut([fiche('a', true), fiche('b', true), fiche('c', false), fiche('d', 'true')] as never);
    await baseLocale.tableModule('caisse_solidarite_entrepreneurs').bulkPut([fiche('e', true)] as never);
    expect(await compterFichesFormation(['membres_farnolt', 'caisse_solidarite_entrepreneurs', 'rencontres_club_entrepreneurs', 'comptes'])).toEqual({
      membres_farnolt: 2,
      caisse_solidarite_entrepreneurs: 1,
      rencontres_club_entrepreneurs: 0,
      comptes: 0,
    });
  });
});
