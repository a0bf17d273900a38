import { describe, expect, it } from 'vitest';
import { cleNumeriqueHeritee, lireDrapeau, lireFicheExterne, lireIdExterne, lireVersion } from './externe';

describe('lireFicheExterne', () => {
  it('reads id, version and flags and keeps every other field as it came', () => {
    const brut = JSON.parse(
      '{"id": 5, "version_enregistrement": "7", "est_exemple": "true", "est_formation": 0, "nom": "A", "__proto__": {"x": 1}}',
    );
    const fiche = lireFicheExterne(brut);
    expect(fiche).toMatchObject({ id: '5', version_enregistrement: 7, est_exemple: true, est_formation: false, nom: 'A' });
    // A "__proto__" key from a file stays a plain field; it never becomes the row's prototype.
    expect(Object.getPrototypeOf(fiche)).toBe(Object.prototype);
    expect((fiche as Record<string, unknown>).x).toBeUndefined();
  });

  it('adds no metadata a row did not have, and keeps the order of its fields', () => {
    const brut = { nom: 'A', id: 'f1', cree_le: 'x' };
    const fiche = lireFicheExterne(brut);
    expect(fiche).toEqual(brut);
    expect(Object.keys(fiche!)).toEqual(['nom', 'id', 'cree_le']);
  });

  it.each([null, undefined, 'ligne', 42, [], [{ id: 'a' }], {}, { id: '' }, { id: null }, { id: {} }, { id: NaN }])(
    'gives null for %j',
    (brut) => {
      expect(lireFicheExterne(brut)).toBeNull();
    },
  );
});

describe('the fields it reads', () => {
  it.each<[unknown, number]>([
    [1, 1],
    [7, 7],
    ['7', 7],
    [' 12 ', 12],
    [2.5, 2],
    ['2,9', 2],
    [0, 0],
    [-1, 0],
    ['-1', 0],
    ['1e3', 0],
    ['sept', 0],
    [Infinity, 0],
    [Number.MAX_SAFE_INTEGER, 0],
    [true, 0],
    [undefined, 0],
  ])('version %j → %i', (v, attendu) => {
    expect(lireVersion(v)).toBe(attendu);
  });

  it('ids: text as it is, finite numbers as text, anything else refused', () => {
    expect([' a ', 'x', 5, 0, -2.5, '', NaN, true, null, {}].map(lireIdExterne)).toEqual([
      ' a ',
      'x',
      '5',
      '0',
      '-2.5',
      null,
      null,
      null,
      null,
      null,
    ]);
  });

  it('flags: only true, 1, "true" and "1" are set', () => {
    expect([true, 1, 'true', '1', false, 0, 'false', 'oui', 'TRUE', null, undefined].map(lireDrapeau)).toEqual([
      true, true, true, true, false, false, false, false, false, false, false,
    ]);
  });

  it('the numeric key a legacy row may hide under', () => {
    expect(['5', '0', '-3', '2.5', '05', '5.0', '1e3', 'x', ''].map(cleNumeriqueHeritee)).toEqual([
      5, 0, -3, 2.5, null, null, null, null, null,
    ]);
  });
});
