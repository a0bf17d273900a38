import { describe, expect, it } from 'vitest';
import { montantEnLettres, nombreEnLettres } from './lettres';

describe('montantEnLettres', () => {
  it.each<[unknown, string | undefined, string]>([
    [0, undefined, 'Zéro franc CFA'],
    [1, undefined, 'Un franc CFA'],
    [2, undefined, 'Deux francs CFA'],
    [21, undefined, 'Vingt et un francs CFA'],
    [71, undefined, 'Soixante et onze francs CFA'],
    [80, undefined, 'Quatre-vingts francs CFA'],
    [81, undefined, 'Quatre-vingt-un francs CFA'],
    [200, undefined, 'Deux cents francs CFA'],
    [201, undefined, 'Deux cent un francs CFA'],
    [280, undefined, 'Deux cent quatre-vingts francs CFA'],
    [1000, undefined, 'Mille francs CFA'],
    [80000, undefined, 'Quatre-vingt mille francs CFA'],
    [1000000, undefined, 'Un million francs CFA'],
    [2500000, undefined, 'Deux millions cinq cent mille francs CFA'],
    [80000000, undefined, 'Quatre-vingts millions francs CFA'],
    [-1, undefined, 'Moins un franc CFA'],
    // Rounded as money is before the words: halves upwards.
    [1.5, undefined, 'Deux francs CFA'],
    [0.6, undefined, 'Un franc CFA'],
    [-1.5, undefined, 'Moins un franc CFA'],
    [1000.5, undefined, 'Mille un francs CFA'],
    [2.25, 'CDF', 'Deux francs congolais'],
    [3, 'CDF', 'Trois francs congolais'],
    [1, 'USD', 'Un dollar américain'],
    // Edge cases of the rules.
    [-0.5, undefined, 'Zéro franc CFA'],
    [91, undefined, 'Quatre-vingt-onze francs CFA'],
    [61, undefined, 'Soixante et un francs CFA'],
    [70, undefined, 'Soixante-dix francs CFA'],
    [99, undefined, 'Quatre-vingt-dix-neuf francs CFA'],
    [200000, undefined, 'Deux cent mille francs CFA'],
    [200000000, undefined, 'Deux cents millions francs CFA'],
    [280000000000, undefined, 'Deux cent quatre-vingts milliards francs CFA'],
    [1001001, undefined, 'Un million mille un francs CFA'],
    [999999999999, undefined, 'Neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf francs CFA'],
    [-2500, 'cdf', 'Moins deux mille cinq cents francs congolais'],
    [2, ' eur ', 'Deux euros'],
    [1, '€', 'Un euro'],
    [5, '$', 'Cinq dollars américains'],
    [2, 'XOF', 'Deux francs CFA'],
    [2, '', 'Deux francs CFA'],
    [null, undefined, 'Zéro franc CFA'],
    ['abc', undefined, 'Zéro franc CFA'],
    [Infinity, undefined, 'Zéro franc CFA'],
    ['1500', undefined, 'Mille cinq cents francs CFA'],
    // A stored text is read as the lists read it: exponent form and any blank included.
    ['2e3', undefined, 'Deux mille francs CFA'],
    ['1\u2009500', undefined, 'Mille cinq cents francs CFA'],
    ['0x10', undefined, 'Zéro franc CFA'],
  ])('%j %s → %s', (montant, devise, attendu) => {
    expect(montantEnLettres(montant, devise)).toBe(attendu);
  });

  it.each([
    [1e12, 'mille milliards'],
    [2e12, 'deux mille milliards'],
    [1.2e15, 'un million deux cent mille milliards'],
    [80e12, 'quatre-vingt mille milliards'],
    [1e12 + 1, 'mille milliards un'],
  ])('écrit %d au-delà de mille milliards', (n, attendu) => {
    expect(nombreEnLettres(n)).toBe(attendu);
  });
});
