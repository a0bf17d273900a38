import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from './base';
import { lireFichesModule } from './lecture-module';

const TABLE = 'membres_farnolt';
const ligne = (id: string, est_formation?: unknown) => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: 1,
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: '2026-01-01T00:00:00.000Z',
  ...(est_formation === undefined ? {} : { est_formation }),
});

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

describe('lireFichesModule', () => {
  it('sépare les fiches de formation des autres; seul true marque la formation', async () => {
    await baseLocale.table(TABLE).bulkPut([ligne('a', false), ligne('b', true), ligne('c'), ligne('d', 'true')]);
    const ids = async (formation: boolean) => (await lireFichesModule(TABLE, formation)).map((l) => l.id).sort();
    expect(await ids(false)).toEqual(['a', 'c', 'd']);
    expect(await ids(true)).toEqual(['b']);
  });

  it('refuse une table qui n’est pas celle d’un module', async () => {
    await expect(lireFichesModule('comptes', false)).rejects.toThrow(/n'est pas une table de module/);
  });
});
