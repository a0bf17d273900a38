import { describe, expect, it } from 'vitest';
import { analyserNombreStocke, formaterMontant, formaterNombreFr, libellePays, lireNombre, paysDisponibles, trouverPays } from './monnaie';
import { formaterValeur } from './valeurs';

describe('pays', () => {
  it('garde les treize pays dans l’ordre des listes', () => {
    expect(paysDisponibles.map((p) => p.code).join(' ')).toBe('CM CF CG GA TD BJ BF CI ML NE SN TG CD');
    expect(paysDisponibles.filter((p) => p.devise === 'XOF').map((p) => p.indicatif)).toEqual([
      '+229',
      '+226',
      '+225',
      '+223',
      '+227',
      '+221',
      '+228',
    ]);
  });

  it.each([
    ['CD', 'République démocratique du Congo (+243 — CDF)'],
    ['CI', "Côte d'Ivoire (+225 — FCFA)"],
    ['XX', 'République du Congo (+242 — FCFA)'],
    ['', 'République du Congo (+242 — FCFA)'],
    [undefined, 'République du Congo (+242 — FCFA)'],
    ['cd', 'République du Congo (+242 — FCFA)'],
  ])('trouverPays(%j)', (code, libelle) => {
    expect(libellePays(trouverPays(code))).toBe(libelle);
  });
});

describe('formaterMontant : entier le plus proche, moitiés vers le haut, chiffres groupés', () => {
  it.each<[unknown, string | undefined, string]>([
    [1234567.5, undefined, '1 234 568 FCFA'],
    [999, undefined, '999 FCFA'],
    [1000, undefined, '1 000 FCFA'],
    [-0.4, undefined, '0 FCFA'],
    [-15000, 'CDF', '-15 000 CDF'],
    [2.5, undefined, '3 FCFA'],
    [-2.5, undefined, '-2 FCFA'],
    [-1234.5, undefined, '-1 234 FCFA'],
    [1000.5, undefined, '1 001 FCFA'],
    [0.1 + 0.2, undefined, '0 FCFA'],
    [1000.3 - 0.1, undefined, '1 000 FCFA'],
    [0.49999999999999994, undefined, '0 FCFA'],
    // A text is one decimal number as a whole: group blanks, a comma or letters read as nothing.
    ['12 500', undefined, '0 FCFA'],
    ['60\u202f000,5', undefined, '0 FCFA'],
    ['1e3', undefined, '1 000 FCFA'],
    [' 2.5e3 ', undefined, '2 500 FCFA'],
    ['1e400', undefined, '0 FCFA'],
    ['12500', undefined, '12 500 FCFA'],
    [' 42.5 ', 'USD', '43 USD'],
    ['-2.5', undefined, '-2 FCFA'],
    ['0x10', undefined, '0 FCFA'],
    ['abc', undefined, '0 FCFA'],
    ['', undefined, '0 FCFA'],
    [null, undefined, '0 FCFA'],
    [undefined, 'EUR', '0 EUR'],
    [NaN, undefined, '0 FCFA'],
    [Infinity, undefined, '0 FCFA'],
    [-Infinity, undefined, '0 FCFA'],
    ['Infinity', undefined, '0 FCFA'],
    [1e21, undefined, '1 000 000 000 000 000 000 000 FCFA'],
    [-1000000, 'CDF', '-1 000 000 CDF'],
  ])('%j %s → %s', (valeur, devise, attendu) => {
    expect(formaterMontant(valeur, devise)).toBe(attendu);
  });

  it('n’écrit que des blancs ordinaires', () => {
    expect(formaterMontant(123456789)).not.toMatch(/[\u00a0\u202f]/);
  });
});

describe('lireNombre : le seul lecteur des montants et nombres stockés', () => {
  it.each<[unknown, number]>([
    [60000, 60000],
    ['60 000', 60000],
    ['60\u00a0000', 60000],
    ['60\u202f000', 60000],
    // Every white-space character is a blank: thin and figure spaces, a tab, a line break.
    ['60\u2009000', 60000],
    ['60\u2007000', 60000],
    ['1\t000', 1000],
    ['1\n000\r\n', 1000],
    [' 1 234,56 ', 1234.56],
    ['1234.56', 1234.56],
    ['-2 500', -2500],
    ['+7', 7],
    [',5', 0.5],
    ['12,', 12],
    ['-0', 0],
    // The exponent form another program or a spreadsheet writes.
    ['2e3', 2000],
    ['2e1', 20],
    ['1,5E+3', 1500],
    [' -2 e 3 ', -2000],
    ['1,5e-3', 0.0015],
    ['-1e-400', 0],
    // Not one finite decimal number.
    ['', 0],
    ['   ', 0],
    ['1.234,56', 0],
    ['1,234,567', 0],
    ['60 000 FCFA', 0],
    ['0x10', 0],
    ['0b11', 0],
    ['Infinity', 0],
    ['-Infinity', 0],
    ['1e400', 0],
    ['abc', 0],
    ['12a', 0],
    ['e3', 0],
    ['1e', 0],
    ['1\u200b000', 0],
    [NaN, 0],
    [-Infinity, 0],
    [null, 0],
    [undefined, 0],
    [true, 0],
    [{}, 0],
    [[5], 0],
  ])('%j → %j', (valeur, attendu) => {
    expect(lireNombre(valeur)).toBe(attendu);
  });

  it('dit quand un texte n’est pas un nombre, ce que l’affichage des entiers garde tel quel', () => {
    expect(['2e1', 'abc', '', '0x10', 7].map(analyserNombreStocke)).toEqual([20, null, null, null, 7]);
  });

  it('donne le même nombre aux totaux et à la fiche', () => {
    expect(formaterValeur({ cle: 'cotisation', libelle: 'Cotisation', type: 'montant' }, '60 000')).toBe('60 000 FCFA');
    expect(lireNombre('60 000')).toBe(60000);
  });
});

describe('formaterNombreFr', () => {
  it.each<[number, number, string]>([
    [1234567, 0, '1 234 567'],
    [1234.5, 0, '1 235'],
    [1234567.891, 2, '1 234 567,89'],
    [-9876.5, 2, '-9 876,5'],
    [12, 2, '12'],
  ])('%d à %d décimales → %s', (valeur, decimales, attendu) => {
    expect(formaterNombreFr(valeur, decimales)).toBe(attendu);
  });
});
