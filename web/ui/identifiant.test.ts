import { describe, expect, it } from 'vitest';
import { morceauxIdentifiant } from './identifiant';

describe('morceauxIdentifiant', () => {
  it.each([
    ['membres_farnolt:3f2a1b4c-9d0e-4f11', ['membres_', 'farnolt:', '3f2a1b4c-', '9d0e-', '4f11']],
    ['tous_modules', ['tous_', 'modules']],
    ['sans', ['sans']],
    ['', []],
    ['a::b', ['a:', ':', 'b']],
  ])('%j', (texte, attendu) => {
    expect(morceauxIdentifiant(texte)).toEqual(attendu);
    expect(morceauxIdentifiant(texte).join('')).toBe(texte);
  });
});
