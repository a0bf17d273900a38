import { describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { appliquerFile, appliquerOperation, copieDeTravail, type TablesTravail } from './copie-travail';
import type { MutationWifi } from './file-hors-ligne';

const T = 'rencontres_club_entrepreneurs';
const upsert = (id: string | number, plus: Record<string, unknown> = {}, table = T): MutationWifi => ({
  op_uuid: `op-u-${id}-${JSON.stringify(plus)}`,
  type: 'upsert',
  table,
  record: { id, ...plus },
  cree_le: '2026-03-01T10:00:00.000Z',
});
const suppression = (id: string, table = T): MutationWifi => ({ op_uuid: `op-d-${id}`, type: 'delete', table, id, cree_le: '' });

/** Deeply frozen, so that any write into the given tables throws. */
function figer(tables: Record<string, unknown[]>): TablesTravail {
  for (const l of Object.values(tables)) {
    l.forEach((r) => Object.freeze(r));
    Object.freeze(l);
  }
  return Object.freeze(tables);
}
const base = () =>
  figer({
    [T]: [
      { id: 'a', titre: 'A' },
      { id: 'b', titre: 'B' },
      { id: 'c', titre: 'C' },
    ],
    autre: [{ id: 'a', titre: 'autre table' }],
  });

const OPERATIONS: [string, MutationWifi][] = [
  ['upsert d’une fiche présente', upsert('b', { titre: 'B2' })],
  ['upsert d’une nouvelle fiche', upsert('z', { titre: 'Z' })],
  ['upsert dans une table absente', upsert('n', {}, 'table_absente')],
  ['suppression d’une fiche présente', suppression('a')],
  ['suppression d’une fiche absente', suppression('zz')],
];

describe('appliquerOperation : les lois', () => {
  it.each(OPERATIONS)('%s : l’appliquer deux fois revient à l’appliquer une fois, sans toucher l’entrée', (_nom, op) => {
    const entree = base();
    const une = appliquerOperation(entree, op);
    expect(appliquerOperation(une, op)).toEqual(une);
    expect(entree).toEqual(base());
  });

  it.each([
    ['deux upserts de fiches présentes', upsert('b', { titre: 'B2' }), upsert('c', { titre: 'C2' })],
    ['un upsert et une suppression', upsert('b', { titre: 'B2' }), suppression('a')],
    ['une fiche nouvelle et une suppression', upsert('z'), suppression('a')],
    ['deux suppressions', suppression('a'), suppression('c')],
    ['deux tables', upsert('a', { titre: 'A2' }), upsert('a', { titre: 'X' }, 'autre')],
  ])('%s sur des fiches différentes : l’ordre ne change rien', (_nom, x, y) => {
    expect(appliquerFile(base(), [x, y])).toEqual(appliquerFile(base(), [y, x]));
  });

  it('deux fiches nouvelles : chacune passe en tête, dans l’ordre des saisies', () => {
    const ids = appliquerFile(base(), [upsert('x'), upsert('y')])[T].map((l) => (l as { id: string }).id);
    expect(ids).toEqual(['y', 'x', 'a', 'b', 'c']);
  });

  it('un upsert suivi de la suppression de la même fiche revient à la suppression seule', () => {
    expect(appliquerFile(base(), [upsert('b', { titre: 'B2' }), suppression('b')])).toEqual(appliquerOperation(base(), suppression('b')));
    expect(appliquerFile(base(), [upsert('z'), suppression('z')])).toEqual(base());
  });
});

describe('appliquerOperation : les cas', () => {
  it('upsert : la ligne garde sa place ; une fiche nouvelle passe en tête ; les autres tables ne bougent pas', () => {
    const avant = base();
    const apres = appliquerOperation(avant, upsert('b', { titre: 'B2' }));
    expect(apres[T]).toEqual([{ id: 'a', titre: 'A' }, { id: 'b', titre: 'B2' }, { id: 'c', titre: 'C' }]);
    expect(apres.autre).toBe(avant.autre);
    expect(appliquerOperation(base(), upsert('z'))[T][0]).toEqual({ id: 'z' });
  });

  it('un identifiant numérique et son texte désignent la même fiche', () => {
    const tables = figer({ [T]: [{ id: 5, titre: 'ancienne' }] });
    expect(appliquerOperation(tables, upsert('5', { titre: 'nouvelle' }))[T]).toEqual([{ id: '5', titre: 'nouvelle' }]);
    expect(appliquerOperation(tables, suppression('5'))[T]).toEqual([]);
  });

  it('une table absente compte comme vide ; une suppression retire toutes les lignes de l’identifiant', () => {
    expect(appliquerOperation({}, upsert('n'))).toEqual({ [T]: [{ id: 'n' }] });
    expect(appliquerOperation({}, suppression('n'))).toEqual({ [T]: [] });
    const doublons = figer({ [T]: [{ id: 'a' }, 'pas une ligne', { id: 'a', x: 1 }, { id: 'b' }] });
    expect(appliquerOperation(doublons, suppression('a'))[T]).toEqual(['pas une ligne', { id: 'b' }]);
  });

  it('un upsert sans identifiant lisible ne change rien', () => {
    const t = base();
    expect(appliquerOperation(t, { ...upsert('x'), record: { titre: 'sans id' } })).toBe(t);
  });
});

describe('copieDeTravail', () => {
  it('garde les cinq tables des modules dans l’ordre du menu, une sixième n’apparaît pas, puis applique la file', () => {
    const hote = {
      comptes: [{ id: 'proprio', pin_hash_hex: 'x' }],
      [modulesMetier[0].table]: [{ id: 'm1' }],
      [T]: [{ id: 'a' }],
      [modulesMetier[4].table]: 'pas une liste',
    };
    const copie = copieDeTravail(hote, [upsert('z'), upsert('w', {}, 'comptes'), suppression('a')]);
    expect(Object.keys(copie)).toEqual(modulesMetier.map((m) => m.table));
    expect(copie[T]).toEqual([{ id: 'z' }]);
    expect(copie[modulesMetier[0].table]).toEqual([{ id: 'm1' }]);
    expect(copie[modulesMetier[4].table]).toEqual([]);
    // The host's list is copied, never written into.
    expect(hote[T]).toEqual([{ id: 'a' }]);
  });
});
