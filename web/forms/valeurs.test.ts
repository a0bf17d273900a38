import { describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { estChampMontant, formaterValeur } from './valeurs';

describe('estChampMontant', () => {
  it.each<[string, string, boolean]>([
    ['prime', 'montant', true],
    ['nb_jours', 'montant', true],
    ['reste_a_payer', 'calcule', true],
    ['total_general', 'entier', true],
    ['cout_unitaire', 'decimal', true],
    ['duree_totale', 'calcule', false],
    ['taux_remise', 'decimal', false],
    ['montant_age', 'calcule', false],
    ['nb_participants', 'entier', false],
    ['montant_note', 'texte', false],
    ['montant_verse', 'texte', false],
    ['effectif', 'entier', false],
  ])('%s (%s) → %s', (cle, type, attendu) => {
    expect(estChampMontant(cle, type)).toBe(attendu);
  });

  it('dans les cinq modules : les montants et reste_a_payer, pas les deux effectifs', () => {
    const argent = modulesMetier.flatMap((m) => m.champs.filter((c) => estChampMontant(c.cle, c.type)).map((c) => c.cle));
    expect(argent).toEqual([
      'cotisation_annuelle',
      'montant_estime',
      'frais_logistique',
      'budget_rencontre',
      'montant_attendu',
      'montant_verse',
      'reste_a_payer',
    ]);
  });
});

describe('formaterValeur', () => {
  const argent = { cle: 'montant_verse', libelle: 'Somme', type: 'montant' };
  const entier = { cle: 'effectif', libelle: 'Effectif', type: 'entier' };
  const decimal = { cle: 'taux', libelle: 'Taux', type: 'decimal' };
  const texte = { cle: 'nom', libelle: 'Nom', type: 'texte' };
  it.each<[string, { cle: string; libelle: string; type: string }, unknown, string, string | undefined]>([
    ['montant avec virgule, arrondi', argent, '1234,56', '1 235 FCFA', undefined],
    ['montant stocké avec une fraction', argent, 2.5, '3 FCFA', undefined],
    ['montant avec blanc', argent, '12 500', '12 500 FCFA', undefined],
    ['montant avec U+00A0 et U+202F', argent, '1\u00a0234\u202f567', '1 234 567 FCFA', undefined],
    ['montant absent', argent, undefined, '0 FCFA', undefined],
    ['montant illisible', argent, 'abc', '0 FCFA', undefined],
    ['montant en exposant', argent, '2e3', '2 000 FCFA', undefined],
    ['montant groupé d’une espace fine', argent, '12\u2009500', '12 500 FCFA', undefined],
    ['montant hexadécimal', argent, '0x10', '0 FCFA', undefined],
    ['montant nombre, autre devise', argent, 150000, '150 000 CDF', 'CDF'],
    ['texte absent', texte, undefined, '—', undefined],
    ['texte vide', texte, '   ', '—', undefined],
    ['texte', texte, '  Mme Ngoma ', 'Mme Ngoma', undefined],
    ['entier groupé d’un blanc ordinaire', entier, '1234567', '1 234 567', undefined],
    ['entier arrondi', entier, '12,6', '13', undefined],
    ['entier en exposant', entier, '2e1', '20', undefined],
    ['entier groupé d’une espace tabulaire', entier, '1\u2007500', '1 500', undefined],
    ['entier hexadécimal gardé tel quel', entier, '0x10', '0x10', undefined],
    ['entier négatif proche de zéro', entier, '-0,2', '0', undefined],
    ['décimal à deux chiffres au plus', decimal, 1234.5678, '1 234,57', undefined],
    ['décimal illisible gardé tel quel', decimal, ' n/a ', 'n/a', undefined],
  ])('%s', (_nom, champ, valeur, attendu, devise) => {
    expect(formaterValeur(champ, valeur, devise)).toBe(attendu);
  });

  it('reste_a_payer calculé se lit comme de l’argent', () => {
    expect(formaterValeur({ cle: 'reste_a_payer', type: 'calcule' }, 80000)).toBe('80 000 FCFA');
  });
});
