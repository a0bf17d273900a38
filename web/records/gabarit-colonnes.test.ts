import { describe, expect, it } from 'vitest';
import type { PreferencesAlignement } from '../documents/preferences';
import type { ColonneListe } from './cellules';
import { gabaritColonnes, margeHorizontalePx } from './gabarit-colonnes';

// Every character 10 px wide, titles 12: a digit (the "ch" unit) is 10 px, 7ch 70 px, 24ch 240 px.
const mesurer = (texte: string, titre: boolean) => texte.length * (titre ? 12 : 10);
const normal: PreferencesAlignement = { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
const bords = 2 * 12 + 1;
const texte: ColonneListe = { cle: 'nom', libelle: 'Nom', type: 'texte', estMontant: false };
const montant: ColonneListe = { cle: 'cotisation', libelle: 'Cotisation annuelle', type: 'montant', estMontant: true };
const piste = (moins: number, plus: number) => `minmax(${moins + bords}px, ${plus + bords}fr)`;
/** A text column with a word beyond 24 digits: it asks for them while the row has room (`pris`: every least width). */
const pisteTexte = (moins: number, demande: number, plus: number, pris = moins + bords, part = 1) =>
  `minmax(min(${demande + bords}px, calc(${moins + bords}px + (100% - ${pris}px) * ${part})), ${plus + bords}fr)`;
// The title's width with the sort mark, counted for every column: " [A-Z]" is 6 characters.
const titre = (libelle: string) => (libelle.length + 6) * 12;

describe('gabaritColonnes', () => {
  it.each([
    ['un texte court : 7 chiffres au moins, sa largeur au plus', [{ nom: 'Aline Sorel' }], piste(70, Math.max(110, titre('Nom')))],
    ['un texte long plafonne à 24 chiffres et se replie', [{ nom: 'x'.repeat(60) }], pisteTexte(70, 240, 240)],
    ['le plus long mot fait la largeur minimale', [{ nom: 'Remboursement avance solidaire' }], piste(130, 240)],
    ['un mot au-delà de 24 chiffres se coupe', [{ nom: 'a b ' + 'x'.repeat(30) }], pisteTexte(70, 240, 240)],
    ['sans ligne : le titre seul, son plus long mot', [], piste(60, titre('Nom'))],
    ['une date ne se coupe pas : elle fait la largeur minimale', [{ nom: '15/12/2025' }], piste(100, titre('Nom'))],
  ])('%s', (_, fiches, attendu) => {
    expect(gabaritColonnes([texte], fiches, 'FCFA', normal, mesurer).pistes).toEqual([attendu]);
  });

  it('les colonnes aux mots trop longs se partagent la place que laissent les autres; un mot qui tient reste entier', () => {
    const ville: ColonneListe = { cle: 'ville', libelle: 'Ville', type: 'texte', estMontant: false };
    const note: ColonneListe = { cle: 'note', libelle: 'Note', type: 'texte', estMontant: false };
    const fiches = [{ nom: 'y'.repeat(30), ville: 'a ' + 'z'.repeat(26), note: 'Remboursement', cotisation: 60000 }];
    const g = gabaritColonnes([texte, ville, note, montant], fiches, 'FCFA', normal, mesurer, 100);
    const argent = '60 000 FCFA'.length * 10;
    const pris = 100 + 2 * (70 + bords) + (130 + bords) + Math.max(argent, 'Cotisation'.length * 12) + bords;
    // Beyond their 7 digits, the two ask 170 pixels more each.
    expect(g.pistes[0]).toBe(pisteTexte(70, 240, 240, pris, 0.5));
    expect(g.pistes[1]).toBe(pisteTexte(70, 240, 240, pris, 0.5));
    expect(g.pistes[2]).toBe(piste(130, 130));
    expect(g.largeurMin).toBe(pris - 100);
  });

  it('un montant reste entier; la marge de la colonne et la somme des minimums', () => {
    const fiches = [{ cotisation: 5000 }, { cotisation: 1_250_000 }];
    const serre: PreferencesAlignement = { ...normal, colonnes: { cotisation: { pad: 'compact' } } };
    const g = gabaritColonnes([texte, montant], fiches, 'FCFA', serre, mesurer);
    const large = '1 250 000 FCFA'.length * 10;
    const marge = 2 * margeHorizontalePx('compact') + 1;
    // "Cotisation" (10 letters in the titles' font) is narrower than the amount.
    expect(g.pistes[1]).toBe(`minmax(${large + marge}px, ${Math.max(large, titre('Cotisation annuelle')) + marge}fr)`);
    expect(g.largeurMin).toBe(70 + bords + large + marge);
  });

  it("le badge d'exemple tient devant la première valeur", () => {
    const g = gabaritColonnes([texte], [{ id: 'ex-module1-1', est_exemple: true, nom: 'VLN-2026-001' }], 'FCFA', normal, mesurer);
    const badge = 7 * 12 + 20;
    expect(g.pistes[0]).toBe(`minmax(${120 + bords}px, ${Math.max(120 + badge, titre('Nom')) + bords}fr)`);
  });
});
