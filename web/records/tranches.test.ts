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
