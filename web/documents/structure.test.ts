import { describe, expect, it } from 'vitest';
import { choisirPays, structureParDefaut, superposerStructure } from './structure';

describe('superposerStructure: every reader lays the stored record over the defaults', () => {
  const cas: [string, unknown, Partial<typeof structureParDefaut>][] = [
    ['no row', undefined, {}],
    ['a list instead of a record', ['Club'], {}],
    ['a text instead of a record', 'Club', {}],
    ['an older row without the newer fields', { nomOrganisme: 'Club A' }, { nomOrganisme: 'Club A' }],
    ['an empty name stays empty', { nomOrganisme: '' }, { nomOrganisme: '' }],
    ['a number where a text belongs keeps the default', { nomOrganisme: 42, devise: null }, {}],
    ['a text where a flag belongs keeps the default', { afficherLogo: 'true', apposerCachet: true }, { apposerCachet: true }],
    ['header lines: texts only', { niveaux: ['Antenne', 3, null, 'Section'] }, { niveaux: ['Antenne', 'Section'] }],
    ['header lines that are not a list', { niveaux: 'Antenne' }, {}],
  ];
  it.each(cas)('%s', (_nom, stockee, attendu) => {
    expect(superposerStructure(stockee)).toEqual({ ...structureParDefaut, ...attendu });
  });

  it('keeps the images as stored and leaves unknown fields behind', () => {
    const s = superposerStructure({ logoDataUrl: 'data:image/png;base64,AAAA', cachetDataUrl: 12, inconnu: 'x', __proto__: { admin: true } });
    expect(s.logoDataUrl).toBe('data:image/png;base64,AAAA');
    expect('cachetDataUrl' in s).toBe(false);
    expect('inconnu' in s).toBe(false);
    expect((s as unknown as Record<string, unknown>).admin).toBeUndefined();
  });

  it('gives a fresh record each time: changing one never changes the defaults', () => {
    const s = superposerStructure(undefined);
    s.niveaux.push('Antenne');
    expect(structureParDefaut.niveaux).toEqual([]);
  });

  it('defaults: the Congo, its currency and its two header lines', () => {
    expect(structureParDefaut).toMatchObject({
      nomOrganisme: 'Mon Entreprise',
      paysCode: 'CG',
      devise: 'FCFA',
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
      villeSignature: 'Brazzaville',
      signataireFonction: 'Le Responsable',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    });
  });
});

describe('choisirPays', () => {
  const typee = { ...structureParDefaut, mentionsDroite: 'Mes notes à moi', nomOrganisme: 'Club' };
  it.each([
    ['CD', 'CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
    ['SN', 'SN', 'FCFA', 'Sénégal\nDevise : FCFA (XOF)'],
    ['GA', 'GA', 'FCFA', 'Gabon\nDevise : FCFA (XAF)'],
    ['ZZ (outside the table: the Congo)', 'CG', 'FCFA', 'République du Congo\nDevise : FCFA (XAF)'],
  ])('%s: code, currency label, and the notes typed before replaced', (choix, paysCode, devise, mentionsDroite) => {
    expect(choisirPays(typee, choix.slice(0, 2))).toEqual({
      ...typee,
      paysCode,
      devise,
      mentionsDroite,
    });
  });
});
