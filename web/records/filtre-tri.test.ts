import { describe, expect, it } from 'vitest';
import { MODULE_MEMBRES, MODULE_OPPORTUNITES } from '../modules/definitions';
import type { ValeursFiche } from '../modules/types';
import { basculerTri, cleTriDate, fichesFiltrees, normaliserRecherche, type CriteresListe } from './filtre-tri';

const criteres = (c: Partial<CriteresListe>): CriteresListe => ({
  recherche: '',
  filtreStatut: 'TOUS',
  triColonne: '',
  triSens: 'asc',
  ...c,
});
const ids = (fiches: readonly ValeursFiche[]) => fiches.map((f) => f.id);

const membres: ValeursFiche[] = [
  {
    id: 'a',
    op_uuid: 'op-a',
    version_enregistrement: 3,
    nom_entrepreneur: 'École des Métiers',
    cotisation_annuelle: 60000,
    statut: 'Membre actif à jour',
    est_exemple: true,
    est_formation: false,
  },
  {
    id: 'b',
    nom_entrepreneur: 'Bruno Valcourt',
    cotisation_annuelle: '8000',
    statut: 'Cotisation à renouveler',
    est_exemple: false,
  },
  { id: 'c', nom_entrepreneur: 'éric', cotisation_annuelle: '', est_exemple: false },
  { id: 'd', nom_entrepreneur: 'Fabrice', cotisation_annuelle: 'n/a', statut: 'Membre actif à jour' },
];

describe('fichesFiltrees : recherche', () => {
  it.each([
    ['ecole', ['a']],
    ['  ÉCOLE ', ['a']],
    ['etier', ['a']], // inside a word
    ['60000', ['a']],
    ['60 000', []],
    ['true', ['a']], // the samples' est_exemple
    ['op-a', ['a']], // metadata takes part
    ['cotisation a renouveler', ['b']],
    ['', ['a', 'b', 'c', 'd']],
    ['zzz', []],
  ])('« %s » garde %j', (recherche, attendu) => {
    expect(ids(fichesFiltrees(membres, criteres({ recherche }), MODULE_MEMBRES.champs))).toEqual(attendu);
  });

  it('ignore les valeurs imbriquées et les objets sans prototype sans planter', () => {
    const bizarre = { id: 'x', nid: Object.create(null), liste: ['ecole'] };
    expect(fichesFiltrees([bizarre], criteres({ recherche: 'ecole' }), [])).toEqual([]);
    expect(ids(fichesFiltrees([bizarre], criteres({ recherche: 'x' }), []))).toEqual(['x']);
  });

  it('normalise comme la recherche', () => {
    expect(normaliserRecherche(' Ça Été ')).toBe('ca ete');
  });
});

describe('fichesFiltrees : statut', () => {
  it.each([
    ['TOUS', ['a', 'b', 'c', 'd']],
    ['Membre actif à jour', ['a', 'd']],
    ['membre actif à jour', []], // exact text
    ['', ['c']], // a missing status counts as ""
  ])('« %s » garde %j', (filtreStatut, attendu) => {
    const r = fichesFiltrees(membres, criteres({ filtreStatut }), MODULE_MEMBRES.champs);
    expect(ids(r)).toEqual(attendu);
  });

  it('se combine avec la recherche', () => {
    const r = fichesFiltrees(membres, criteres({ filtreStatut: 'Membre actif à jour', recherche: 'fab' }), MODULE_MEMBRES.champs);
    expect(ids(r)).toEqual(['d']);
  });
});

describe('fichesFiltrees : tri', () => {
  it.each<[string, CriteresListe['triSens'], string[]]>([
    // money read with lireNombre: '' and 'n/a' count as 0 and keep their load order
    ['cotisation_annuelle', 'asc', ['c', 'd', 'b', 'a']],
    ['cotisation_annuelle', 'desc', ['a', 'b', 'c', 'd']],
    // French collation: é sorts with e, case does not come first
    ['nom_entrepreneur', 'asc', ['b', 'a', 'c', 'd']],
    ['nom_entrepreneur', 'desc', ['d', 'c', 'a', 'b']],
    // other fields: collated texts, a missing value as ""
    ['statut', 'asc', ['c', 'b', 'a', 'd']],
    // a key that is no field of the module is collated too
    ['id', 'desc', ['d', 'c', 'b', 'a']],
    ['', 'desc', ['a', 'b', 'c', 'd']],
  ])('%s %s', (triColonne, triSens, attendu) => {
    expect(ids(fichesFiltrees(membres, criteres({ triColonne, triSens }), MODULE_MEMBRES.champs))).toEqual(attendu);
  });

  it('trie les dates JJ/MM/AAAA dans l’ordre du calendrier, les autres textes tels quels', () => {
    const fiches = [
      { id: '1', date_partage: '02/01/2026' },
      { id: '2', date_partage: '15/12/2025' },
      { id: '3', date_partage: '' },
      { id: '4', date_partage: '2025-06-01' },
      { id: '5', date_partage: '15/12/2025' },
    ];
    const tri = (triSens: 'asc' | 'desc') =>
      ids(fichesFiltrees(fiches, criteres({ triColonne: 'date_partage', triSens }), MODULE_OPPORTUNITES.champs));
    expect(tri('asc')).toEqual(['3', '4', '2', '5', '1']);
    expect(tri('desc')).toEqual(['1', '2', '5', '4', '3']);
    expect(cleTriDate('5/1/2026')).toBe('5/1/2026');
  });

  it('compte un entier illisible comme 0 au lieu de rendre l’ordre indéfini', () => {
    const champs = [{ cle: 'nb', libelle: 'Nb', type: 'entier' as const }];
    const fiches = [3, 'x', 1, null, 2].map((nb, i) => ({ id: String(i), nb }));
    expect(ids(fichesFiltrees(fiches, criteres({ triColonne: 'nb' }), champs))).toEqual(['1', '3', '2', '4', '0']);
  });

  it('range un nombre stocké en exposant ou groupé d’un blanc quelconque à sa valeur', () => {
    const champs = [{ cle: 'budget', libelle: 'Budget', type: 'montant' as const }];
    const fiches = ['2e3', 1500, '1\u2009000', '2,5e2', '0x10'].map((budget, i) => ({ id: String(i), budget }));
    expect(ids(fichesFiltrees(fiches, criteres({ triColonne: 'budget' }), champs))).toEqual(['4', '3', '2', '1', '0']);
  });

  it('ne modifie pas la liste reçue', () => {
    const copie = [...membres];
    fichesFiltrees(membres, criteres({ triColonne: 'nom_entrepreneur' }), MODULE_MEMBRES.champs);
    expect(membres).toEqual(copie);
  });
});

describe('basculerTri', () => {
  it.each<[string, 'asc' | 'desc', string, string, 'asc' | 'desc']>([
    ['date_partage', 'desc', 'date_partage', 'date_partage', 'asc'],
    ['date_partage', 'asc', 'date_partage', 'date_partage', 'desc'],
    ['date_partage', 'desc', 'ref_opportunite', 'ref_opportunite', 'asc'],
    ['', 'desc', 'ref_opportunite', 'ref_opportunite', 'asc'],
  ])('%s %s, clic sur %s → %s %s', (triColonne, triSens, cle, colonne, sens) => {
    expect(basculerTri({ triColonne, triSens }, cle)).toEqual({ triColonne: colonne, triSens: sens });
  });

  it('deux clics reviennent au premier sens', () => {
    const depart = { triColonne: 'a', triSens: 'desc' as const };
    expect(basculerTri(basculerTri(depart, 'a'), 'a')).toEqual(depart);
  });
});
