import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MODULE_MEMBRES, MODULE_SOLIDARITE, modulesMetier } from './definitions';
import { estMouvementEntrant, lireNombre, resteAPayer } from './calculs';
import { EXEMPLES_MODULES } from './exemples';
import type { DefinitionModule, ValeursFiche } from './types';

const valeurs = (m: DefinitionModule, fiches: readonly ValeursFiche[]) =>
  Object.fromEntries(m.indicateurs.map((i) => [i.libelle, i.formule(fiches)]));

describe('indicateurs', () => {
  it.each([
    ['module1', { 'Total cotisation annuelle': 180000, 'Membres (Membre actif à jour)': 1, 'Total membres': 3 }],
    [
      'module2',
      { "Total chiffre d'affaires estimé": 3050000, 'Opportunités (Affaire conclue)': 1, 'Total opportunités': 3 },
    ],
    [
      'module3',
      { 'Total frais salle / supports': 70000, 'Mentorat (Réalisée avec compte rendu)': 1, 'Total mentorat': 3 },
    ],
    [
      'module4',
      { 'Total budget collation / salle': 400000, 'Rencontres (Tenue avec succès)': 2, 'Total rencontres': 3 },
    ],
    [
      'module5',
      { 'Total entrées': 460000, 'Total sorties': 300000, 'Solde net': 160000, 'Solidarité (Réglé & Quittancé)': 1 },
    ],
  ])('%s sur ses exemples', (id, attendu) => {
    const m = modulesMetier.find((x) => x.id === id)!;
    expect(valeurs(m, EXEMPLES_MODULES[m.id])).toEqual(attendu);
    expect(m.indicateurs.filter((i) => i.estMontant).length).toBe(id === 'module5' ? 3 : 1);
  });

  it('valent 0 sur une liste vide', () => {
    for (const m of modulesMetier) for (const i of m.indicateurs) expect(i.formule([]), `${m.id} ${i.libelle}`).toBe(0);
  });

  it('laissent une fiche « Annulée » hors des sommes mais la comptent', () => {
    const fiches = ['Membre actif à jour', 'Annulée', 'Cotisation à renouveler'].map((statut) => ({
      statut,
      cotisation_annuelle: 60000,
    }));
    expect(valeurs(MODULE_MEMBRES, fiches)).toEqual({
      'Total cotisation annuelle': 120000,
      'Membres (Membre actif à jour)': 1,
      'Total membres': 3,
    });
  });

  it('ignorent les montants illisibles au lieu de rendre NaN', () => {
    const fiches = [{ cotisation_annuelle: 'abc' }, { cotisation_annuelle: '' }, {}, { cotisation_annuelle: '2500' }];
    expect(MODULE_MEMBRES.indicateurs[0].formule(fiches)).toBe(2500);
  });

  it('classent les mouvements de caisse en entrées et sorties', () => {
    const fiche = (type_mouvement: string, montant_verse: unknown, statut = 'Réglé & Quittancé') => ({
      type_mouvement,
      montant_verse,
      statut,
    });
    const fiches = [
      fiche('Cotisation mensuelle du club', 10000),
      fiche('Soutien événement familial', 4000),
      fiche('Entrée exceptionnelle (import)', '500'),
      fiche('Don reçu', 700),
      fiche('Contribution caisse solidarité', 99999, 'Annulée'),
    ];
    expect(valeurs(MODULE_SOLIDARITE, fiches)).toEqual({
      'Total entrées': 10500,
      'Total sorties': 4700,
      'Solde net': 5800,
      'Solidarité (Réglé & Quittancé)': 4,
    });
    expect(MODULE_SOLIDARITE.champs.find((c) => c.cle === 'type_mouvement')!.options!.map(estMouvementEntrant)).toEqual(
      [true, true, false, true, false],
    );
  });

  it.each<[unknown, boolean]>([
    ['contribution caisse solidarite', true],
    ['  COTISATION MENSUELLE DU CLUB ', true],
    ['remboursement   avance solidaire', true],
    ['avance d’urgence coup dur', false],
    ['SOUTIEN ÉVÉNEMENT FAMILIAL', false],
    ['Soutien entreprise sinistrée', false],
    ['Fonds d’entraide', false],
    ['Entrée exceptionnelle', true],
    ['entrees diverses', true],
    ['Flux entrant', true],
    ['recettes entrantes', true],
    ['Entrer en caisse', false],
    ['', false],
    [null, false],
    [42, false],
  ])('classe le mouvement %j : entrant %j', (type, entrant) => {
    expect(estMouvementEntrant(type)).toBe(entrant);
  });

  it('totalisent les exemples avec deux mouvements importés', () => {
    const fiches = [
      ...EXEMPLES_MODULES.module5,
      { type_mouvement: 'Soutien entreprise sinistrée', montant_verse: 300000, statut: 'Soutien décaissé' },
      { type_mouvement: 'contribution caisse solidarité', montant_verse: '50 000', statut: 'Réglé & Quittancé' },
    ];
    expect(valeurs(MODULE_SOLIDARITE, fiches)).toMatchObject({
      'Total entrées': 510000,
      'Total sorties': 600000,
      'Solde net': -90000,
    });
  });
});

describe('reste_a_payer', () => {
  it.each([
    [200000, 120000, 80000],
    [100000, 150000, 0],
    ['', '', 0],
    [undefined, undefined, 0],
    ['200000', '50000', 150000],
    ['abc', 1000, 0],
    [5000, 'n/a', 5000],
    [Infinity, 0, 0],
    [1000, -500, 1500],
  ])('attendu %j, versé %j → %j', (montant_attendu, montant_verse, attendu) => {
    expect(resteAPayer({ montant_attendu, montant_verse })).toBe(attendu);
  });

  it('est le calcul du champ de la caisse', () => {
    const champ = MODULE_SOLIDARITE.champs.find((c) => c.cle === 'reste_a_payer')!;
    expect(champ.type).toBe('calcule');
    expect(EXEMPLES_MODULES.module5.map((e) => champ.calcule!(e))).toEqual([0, 0, 80000]);
  });

  it('lit les nombres comme la fiche les affiche', () => {
    expect([12, ' 12 ', '1.5', null, true, {}, NaN, '12 500', '1 234,5'].map(lireNombre)).toEqual([
      12, 12, 1.5, 0, 0, 0, 0, 12500, 1234.5,
    ]);
    expect(resteAPayer({ montant_attendu: '200 000', montant_verse: '120\u202f000' })).toBe(80000);
  });
});

describe('générateurs', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const auto = (id: string, cle: string) => modulesMetier.find((m) => m.id === id)!.champs.find((c) => c.cle === cle)!.auto!;

  it('donnent l’année locale et les quatre derniers chiffres de l’horloge, zéros gardés', () => {
    // 31/12/2026 23:30 UTC is already 2027 in Brazzaville (UTC+1).
    const instant = Date.UTC(2026, 11, 31, 23, 30, 0);
    vi.setSystemTime(instant - (instant % 10000) + 457);
    expect(auto('module3', 'code_seance')()).toBe('SEA-2027-0457');
    expect(auto('module4', 'code_rencontre')()).toBe('VLN-2027-0457');
    expect(auto('module3', 'date_conseil')()).toBe('01/01/2027');
  });

  it('ne génèrent rien pour les références saisies à la main', () => {
    for (const [id, cle] of [
      ['module1', 'num_membre'],
      ['module2', 'ref_opportunite'],
      ['module5', 'num_operation'],
    ]) {
      expect(modulesMetier.find((m) => m.id === id)!.champs.find((c) => c.cle === cle)!.auto).toBeUndefined();
    }
  });
});
