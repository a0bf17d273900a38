import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { lignesPourCouvrir, PREMIERE_TRANCHE } from './tranches';

describe('lignesPourCouvrir', () => {
  it.each([
    [0, 900, PREMIERE_TRANCHE],
    [0, 2000, 72],
    [2800, 900, 133],
    [-50, 900, PREMIERE_TRANCHE],
  ])('défilé à %i dans une fenêtre de %i px : %i lignes', (defilement, hauteur, attendu) => {
    expect(lignesPourCouvrir(defilement, hauteur)).toBe(attendu);
  });
});

// The wide list measures its first slice's rows for the height of the rows out of sight: the style
// sheet must never let those rows skip their layout.
it('la feuille de style dessine toujours les lignes de la première tranche', () => {
  const feuille = readFileSync(join(__dirname, '..', 'assets', 'style.css'), 'utf8');
  const regle = /tbody > tr:nth-child\(n \+ (\d+)\) \{\s*content-visibility: auto;/.exec(feuille);
  expect(Number(regle?.[1])).toBe(PREMIERE_TRANCHE + 1);
});
