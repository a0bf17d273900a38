import { describe, expect, it } from 'vitest';
import { modulesMetier, MODULE_MENTORAT, MODULE_SOLIDARITE } from '../modules/definitions';
import { cellulesTotaux, colonnesMobile, libelleCourtMobile, totauxMobile } from './colonnes-mobile';

describe('colonnesMobile', () => {
  it.each([
    ['module1', 'num_membre Réf. left | nom_entrepreneur Nom left | cotisation_annuelle Cotisation right'],
    ['module2', 'ref_opportunite Réf. left | date_partage Date center | montant_estime Chiffre right'],
    ['module3', 'code_seance Réf. left | date_conseil Date center | thematique_conseil Sujet left'],
    ['module4', 'code_rencontre Réf. left | date_rencontre Date center | budget_rencontre Budget right'],
    ['module5', 'num_operation Réf. left | date_operation Date center | montant_attendu Montant right'],
  ])('%s', (id, attendu) => {
    const config = modulesMetier.find((m) => m.id === id)!;
    const texte = colonnesMobile(config)
      .map((c) => `${c.cle} ${c.libelleCourt} ${c.align}`)
      .join(' | ');
    expect(texte).toBe(attendu);
  });

  it('met à droite un entier qui n’est pas de l’argent', () => {
    const config = { ...MODULE_MENTORAT, colonnes: ['code_seance', 'nb_participants', 'date_conseil', 'a', 'b', 'c'] as const };
    expect(colonnesMobile(config).map((c) => [c.cle, c.align, c.estMontant])).toEqual([
      ['code_seance', 'left', false],
      ['nb_participants', 'right', false],
      ['date_conseil', 'center', false],
    ]);
  });
});

describe('libelleCourtMobile', () => {
  it.each([
    ['N° carte membre', 'Réf.'],
    ['Numéro de dossier', 'Réf.'],
    ['REFERENCE client', 'Réf.'],
    ['réf. interne', 'Réf.'],
    ['Référencement', 'Réf.'], // begins with "référence"
    ['Reflet du mois', 'Reflet'], // "ref" without the dot is a word like another
    ["Date d'adhésion", 'Date'],
    ['Montant appelé / accordé', 'Montant'],
    ['Total versé', 'Montant'],
    ['Ville / Quartier', 'Ville'],
    ['Statut', 'Statut'],
    ['Téléphonique', 'Téléphonique'], // 12 characters, accents counted once
    ['Au revoir mon ami', 'Au revoir mon ami'], // first word too short
    ['Extraordinairement long', 'Extraordinairement long'], // first word too long
  ])('« %s » → « %s »', (libelle, attendu) => {
    expect(libelleCourtMobile(libelle)).toBe(attendu);
  });
});

describe('totauxMobile', () => {
  const colonnes = colonnesMobile(MODULE_SOLIDARITE);

  it('somme l’argent de chaque fiche affichée, exemples compris, au centime', () => {
    const fiches = [
      { montant_attendu: 340000, est_exemple: true },
      { montant_attendu: '0.105' },
      { montant_attendu: '0.2' },
      { montant_attendu: 'abc' },
      { montant_attendu: Infinity },
      {},
    ];
    expect(totauxMobile(colonnes, fiches)).toEqual([null, null, 340000.31]);
  });

  it.each([
    ['sans fiche', MODULE_SOLIDARITE, []],
    ['sans colonne d’argent (module3)', MODULE_MENTORAT, [{ frais_logistique: 5 }]],
  ])('aucun total %s', (_nom, config, fiches) => {
    expect(totauxMobile(colonnesMobile(config), fiches)).toBeNull();
  });
});

describe('cellulesTotaux', () => {
  it.each<[string, (number | null)[], { indice: number; etendue: number }[]]>([
    ['le total couvre la colonne vide avant lui', [null, null, 840000], [{ indice: 2, etendue: 2 }]],
    ['total en deuxième colonne, troisième vide', [null, 5, null], [{ indice: 1, etendue: 1 }, { indice: 2, etendue: 1 }]],
    ['deux totaux côte à côte', [null, 5, 7], [{ indice: 1, etendue: 1 }, { indice: 2, etendue: 1 }]],
  ])('%s', (_nom, totaux, attendu) => {
    expect(cellulesTotaux(totaux)).toEqual(attendu);
  });
});
