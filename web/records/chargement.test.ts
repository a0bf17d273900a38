import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from '../store/base';
import { fichesDesTablesExternes, lireFichesEcran, trierParModification } from './chargement';

const TABLE = 'membres_farnolt';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

describe('trierParModification', () => {
  it('plus récente d’abord, sans date à la fin, égalités dans l’ordre reçu', () => {
    const fiches = [
      { id: 'sans' },
      { id: 'vieux', modifie_le: '2025-01-01T00:00:00.000Z' },
      { id: 'neuf1', modifie_le: '2026-03-01T00:00:00.000Z' },
      { id: 'nombre', modifie_le: 5 },
      { id: 'neuf2', modifie_le: '2026-03-01T00:00:00.000Z' },
    ];
    expect(trierParModification(fiches).map((f) => f.id)).toEqual(['neuf1', 'neuf2', 'vieux', 'sans', 'nombre']);
  });
});

describe('fichesDesTablesExternes', () => {
  it.each([
    ['une liste', { [TABLE]: [{ id: 'a' }, { id: 'f', est_formation: true }, null, 3, ['x'], { id: 'b' }] }, ['a', 'b']],
    ['pas de table', {}, []],
    ['une table qui n’est pas une liste', { [TABLE]: { id: 'a' } }, []],
  ])('%s', (_nom, tables, attendu) => {
    expect(fichesDesTablesExternes(tables as never, TABLE).map((f) => f.id)).toEqual(attendu);
  });
});

describe('lireFichesEcran', () => {
  const ligne = (id: string, modifie_le: string, est_formation: boolean) => ({
    id,
    op_uuid: id,
    version_enregistrement: 1,
    cree_le: modifie_le,
    modifie_le,
    est_formation,
  });

  it('lit la base locale dans le mode demandé, sauf chez un collaborateur hors formation', async () => {
    await baseLocale.table(TABLE).bulkPut([
      ligne('vieux', '2025-01-01T00:00:00.000Z', false),
      ligne('neuf', '2026-01-01T00:00:00.000Z', false),
      ligne('form', '2026-01-01T00:00:00.000Z', true),
    ]);
    const ids = async (modeFormation: boolean, tablesExternes?: Record<string, unknown[]>) =>
      (await lireFichesEcran({ table: TABLE, modeFormation, tablesExternes })).map((f) => f.id);
    expect(await ids(false)).toEqual(['neuf', 'vieux']);
    expect(await ids(true)).toEqual(['form']);
    const copie = { [TABLE]: [ligne('x', '2024-01-01T00:00:00.000Z', false), ligne('y', '2026-05-01T00:00:00.000Z', false)] };
    expect(await ids(false, copie)).toEqual(['y', 'x']);
    // Training mode on a collaborator's device works on that device's own database.
    expect(await ids(true, copie)).toEqual(['form']);
  });

  it('ne touche pas la liste de la copie de travail en la triant', async () => {
    const liste = [{ id: 'a', modifie_le: '1' }, { id: 'b', modifie_le: '2' }];
    await lireFichesEcran({ table: TABLE, modeFormation: false, tablesExternes: { [TABLE]: liste } });
    expect(liste.map((f) => f.id)).toEqual(['a', 'b']);
  });
});
