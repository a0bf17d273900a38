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

  describe('l’ordre dans lequel les colonnes cèdent', () => {
    const ville: ColonneListe = { cle: 'ville', libelle: 'Ville', type: 'texte', estMontant: false };
    const note: ColonneListe = { cle: 'note', libelle: 'Note', type: 'texte', estMontant: false };
    // Two columns with a word beyond 24 digits, one whose longest word ("Remboursement", 130 px) fits.
    const fiches = [{ nom: 'y'.repeat(30), ville: 'a ' + 'z'.repeat(26), note: 'Remboursement', cotisation: 60000 }];
    const argent = Math.max('60 000 FCFA'.length * 10, 'Cotisation'.length * 12) + bords;
    // The row with every column at its least width: the two long ones and the note at 7 digits.
    const plancher = (noteCede: boolean) => 100 + 2 * (70 + bords) + (noteCede ? 70 : 130) + bords + argent;
    const entiere = 60;
    const longue = (reste: number, cede: boolean) => {
      const calcul = `calc(${70 + bords}px + (100% - ${reste}px) * 0.5)`;
      return `minmax(${cede ? `clamp(${70 + bords}px, ${calcul}, ${240 + bords}px)` : `min(${240 + bords}px, ${calcul})`}, ${240 + bords}fr)`;
    };
    it.each([
      [
        'la note avant le montant cède après les mots trop longs, jusqu’à 7 chiffres',
        [texte, ville, note, montant],
        true,
      ],
      ['la note après le dernier montant garde son mot : rien ne sort de la vue pour elle', [texte, ville, montant, note], false],
      ['sans montant, date ni référence, aucun mot qui tient ne se coupe', [texte, ville, note], false],
    ])('%s', (_, colonnes, noteCede) => {
      const g = gabaritColonnes(colonnes, fiches, 'FCFA', normal, mesurer, 100);
      const avecMontant = colonnes.includes(montant);
      const bas = plancher(noteCede) - (avecMontant ? 0 : argent);
      const pisteNote = noteCede
        ? `minmax(min(${130 + bords}px, calc(${70 + bords}px + (100% - ${bas}px) * 1)), ${130 + bords}fr)`
        : piste(130, 130);
      // The long columns share what the whole words leave; they give way first.
      const reste = bas + (noteCede ? entiere : 0);
      expect(g.pistes[0]).toBe(longue(reste, noteCede));
      expect(g.pistes[1]).toBe(longue(reste, noteCede));
      expect(g.pistes[colonnes.indexOf(note)]).toBe(pisteNote);
      expect(g.largeurMin).toBe(bas - 100);
      expect(g.largeurMots).toBe(bas - 100 + (noteCede ? entiere : 0));
    });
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
