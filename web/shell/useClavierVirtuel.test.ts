import { describe, expect, it } from 'vitest';
import { clavierOuvert } from './useClavierVirtuel';

function champ(balise: string, type?: string) {
  const e = document.createElement(balise);
  if (type) e.setAttribute('type', type);
  return e;
}

describe('le clavier virtuel est-il ouvert ?', () => {
  it.each([
    ['vue réduite à 60 %', 390, 844, 506, null, true],
    ['vue à 80 %, rien de focalisé', 390, 844, 676, null, false],
    ['champ texte', 390, 844, 844, champ('input', 'text'), true],
    ['champ sans type', 390, 844, 844, champ('input'), true],
    ['zone de texte', 390, 844, 844, champ('textarea'), true],
    ['liste', 390, 844, 844, champ('select'), true],
    ['case à cocher', 390, 844, 844, champ('input', 'checkbox'), false],
    ['curseur', 390, 844, 844, champ('input', 'range'), false],
    ['fichier', 390, 844, 844, champ('input', 'file'), false],
    ['bouton', 390, 844, 844, champ('button'), false],
    ['640 px : jamais', 640, 844, 300, champ('input', 'text'), false],
    ['sans vue visuelle', 390, 844, null, null, false],
  ])('%s', (_nom, largeur, hauteur, visible, focalise, attendu) => {
    expect(clavierOuvert(largeur, hauteur, visible, focalise)).toBe(attendu);
  });
});
