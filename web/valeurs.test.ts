import { describe, expect, it } from 'vitest';
import { estObjet, texteErreur } from './valeurs';

describe('estObjet', () => {
  it.each([
    ['un objet', { a: 1 }, true],
    ['un objet sans prototype', Object.create(null), true],
    ['une liste', [1], false],
    ['null', null, false],
    ['une fonction', () => 1, false],
    ['un texte', 'a', false],
    ['undefined', undefined, false],
  ])('%s', (_nom, valeur, attendu) => {
    expect(estObjet(valeur)).toBe(attendu);
  });
});

describe('texteErreur', () => {
  it.each([
    ['une Error', new Error('disque plein'), 'disque plein'],
    ['un texte rejeté par le pont', 'refusé', 'refusé'],
    ['une autre valeur', 42, '42'],
  ])('%s', (_nom, valeur, attendu) => {
    expect(texteErreur(valeur)).toBe(attendu);
  });
});
