import { describe, expect, it } from 'vitest';
import type { MemoireListe } from '../ui/memoire-liste';
import { alignementsVides } from '../documents/preferences';
import { MODULE_MEMBRES, MODULE_OPPORTUNITES } from '../modules/definitions';
import {
  criteresEntree,
  etatEntree,
  MESSAGE_LECTURE_IMPOSSIBLE,
  reduireEcran,
  type ActionEcran,
  type EtatEcranModule,
} from './etat-ecran';

const vides = { densiteGlobale: 'normal' as const, colonnes: {}, cellules: {} };
const entrer = (moduleId: string, memoire: MemoireListe | null = null, modeFormation = false) =>
  ({
    type: 'entrer',
    moduleId,
    modeFormation,
    triDefaut: moduleId === 'module1' ? MODULE_MEMBRES.triDefaut : MODULE_OPPORTUNITES.triDefaut,
    memoire,
    alignements: vides,
  }) as const;
const jouer = (actions: ActionEcran[], depart?: EtatEcranModule) =>
  actions.reduce(reduireEcran, depart ?? etatEntree(entrer('module2')));
const lot = (moduleId: string, sequence: number, ids: string[], modeFormation = false): ActionEcran => ({
  type: 'fichesChargees',
  moduleId,
  modeFormation,
  sequence,
  fiches: ids.map((id) => ({ id })),
  rafraichirFiche: false,
});
const debut = (moduleId: string, sequence: number, modeFormation = false): ActionEcran => ({
  type: 'chargementDebute',
  moduleId,
  modeFormation,
  sequence,
});
const ids = (e: EtatEcranModule) => e.fiches.map((f) => f.id);

describe('chargements concurrents', () => {
  it('un chargement tardif du module quitté ne remplit jamais la liste du module ouvert', () => {
    const e = jouer([debut('module2', 1), entrer('module3'), debut('module3', 2), lot('module2', 1, ['m2'])]);
    expect(e).toMatchObject({ moduleId: 'module3', fiches: [], chargement: true });
    expect(ids(reduireEcran(e, lot('module3', 2, ['m3'])))).toEqual(['m3']);
  });

  it('revenu au même module, seul le dernier chargement demandé compte', () => {
    const e = jouer([
      debut('module2', 1),
      entrer('module3'),
      entrer('module2'),
      lot('module2', 1, ['ancien']), // before the new load even started
      debut('module2', 2),
      lot('module2', 1, ['ancien']),
    ]);
    expect(e).toMatchObject({ fiches: [], chargement: true });
    expect(ids(reduireEcran(e, lot('module2', 2, ['neuf'])))).toEqual(['neuf']);
  });

  it('deux chargements qui se chevauchent : le plus récent gagne même s’il finit le premier', () => {
    const e = jouer([debut('module2', 1), debut('module2', 2), lot('module2', 2, ['2']), lot('module2', 1, ['1'])]);
    expect(ids(e)).toEqual(['2']);
    expect(e.chargement).toBe(false);
  });

  it('le mode formation est une autre entrée', () => {
    const e = jouer([debut('module2', 1), entrer('module2', null, true), debut('module2', 2, true), lot('module2', 1, ['x'])]);
    expect(e.fiches).toEqual([]);
  });

  it('une lecture échouée garde les lignes, finit le chargement et le dit', () => {
    const e = jouer([
      debut('module2', 1),
      lot('module2', 1, ['a']),
      debut('module2', 2),
      { type: 'lectureEchouee', moduleId: 'module2', modeFormation: false, sequence: 2 },
    ]);
    expect(e).toMatchObject({ chargement: false, echecLecture: true, message: MESSAGE_LECTURE_IMPOSSIBLE });
    expect(ids(e)).toEqual(['a']);
    expect(jouer([debut('module2', 3), lot('module2', 3, [])], e).echecLecture).toBe(false);
  });

  it('la copie de travail remplace la fiche ouverte par sa nouvelle version', () => {
    const ouverte = { ...etatEntree(entrer('module2')), ficheAffichee: { id: 'a', v: 1 }, vue: 'fiche' as const };
    const action = (rafraichirFiche: boolean, fiches: { id: string; v: number }[]): ActionEcran => ({
      ...(lot('module2', 1, []) as Extract<ActionEcran, { type: 'fichesChargees' }>),
      fiches,
      rafraichirFiche,
    });
    const e = jouer([debut('module2', 1), action(true, [{ id: 'a', v: 2 }])], ouverte);
    expect(e.ficheAffichee).toEqual({ id: 'a', v: 2 });
    // Gone from the copy: the sheet keeps what it showed.
    expect(jouer([debut('module2', 1), action(true, [])], ouverte).ficheAffichee).toEqual({ id: 'a', v: 1 });
    expect(jouer([debut('module2', 1), action(false, [{ id: 'a', v: 2 }])], ouverte).ficheAffichee).toEqual({ id: 'a', v: 1 });
  });
});

describe('entrée dans un module', () => {
  it('repart de la liste vide mais garde le mode alignement', () => {
    const sale: EtatEcranModule = {
      ...etatEntree(entrer('module2')),
      fiches: [{ id: 'a' }],
      selection: ['a'],
      vue: 'fiche',
      ficheAffichee: { id: 'a' },
      message: 'x',
      outilsOuverts: true,
      menuLigne: 'a',
      modeAlignement: true,
      cibleAlignement: { ligneId: 'a', colCle: 'c', estEntete: false, libelleCol: 'C', indexLigne: 1 },
    };
    expect(reduireEcran(sale, entrer('module3'))).toMatchObject({
      moduleId: 'module3',
      fiches: [],
      chargement: true,
      selection: [],
      vue: 'liste',
      ficheAffichee: null,
      message: '',
      outilsOuverts: false,
      menuLigne: null,
      modeAlignement: true,
      cibleAlignement: null,
    });
  });

  it.each<[string, MemoireListe | null, object]>([
    ['sans mémoire', null, { recherche: '', filtreStatut: 'TOUS', triColonne: 'date_partage', triSens: 'desc', scrollY: 0 }],
    [
      'avec mémoire',
      { recherche: 'x', filtreStatut: 'Affaire conclue', triColonne: '', triSens: 'asc', scrollY: 420 },
      { recherche: 'x', filtreStatut: 'Affaire conclue', triColonne: '', triSens: 'asc', scrollY: 420 },
    ],
    [
      'mémoire abîmée',
      { recherche: 3, filtreStatut: null, triColonne: undefined, triSens: 'haut', scrollY: NaN } as never,
      { recherche: '', filtreStatut: 'TOUS', triColonne: 'date_partage', triSens: 'desc', scrollY: 0 },
    ],
  ])('%s', (_nom, memoire, attendu) => {
    expect(criteresEntree(memoire, MODULE_OPPORTUNITES.triDefaut)).toEqual(attendu);
  });

  it('sans tri par défaut : aucune colonne, sens descendant', () => {
    expect(criteresEntree(null, undefined)).toMatchObject({ triColonne: '', triSens: 'desc' });
  });

  it('demande le retour à la position gardée', () => {
    const memoire = { recherche: '', filtreStatut: 'TOUS', triColonne: '', triSens: 'asc' as const, scrollY: 300 };
    expect(etatEntree(entrer('module2', memoire)).defilementARestaurer).toBe(true);
    expect(etatEntree(entrer('module2')).defilementARestaurer).toBe(false);
  });
});

describe('liste', () => {
  it('garde les cases cochées quand le filtre change', () => {
    const e = jouer([
      { type: 'cocher', id: 'a' },
      { type: 'cocher', id: 'b' },
      { type: 'filtrer', filtreStatut: 'Affaire conclue' },
      { type: 'rechercher', recherche: 'zz' },
    ]);
    expect(e.selection).toEqual(['a', 'b']);
  });

  it('« Effacer les filtres » vide la recherche et remet « TOUS », sans toucher au tri', () => {
    const e = jouer([
      { type: 'rechercher', recherche: 'x' },
      { type: 'filtrer', filtreStatut: 'Affaire conclue' },
      { type: 'trier', cle: 'ref_opportunite' },
      { type: 'effacerFiltres' },
    ]);
    expect(e).toMatchObject({ recherche: '', filtreStatut: 'TOUS', triColonne: 'ref_opportunite', triSens: 'asc' });
  });
});

describe('formulaire, fiche et suppression', () => {
  const liste = () => jouer([lot('module2', 0, ['a', 'b', 'c']), { type: 'garderDefilement', scrollY: 300 }]);
  const ouvrir = (idEdite: string | null = null): ActionEcran => ({
    type: 'ouvrirFormulaire',
    valeurs: { n: 1 },
    idEdite,
    base: idEdite ? { op: 'op-a', version: 2 } : null,
    scrollY: 500,
  });

  it('un formulaire modifié ne se quitte qu’en forçant, et revient à la position de la liste', () => {
    let e = jouer([{ type: 'basculerOutils' }, { type: 'basculerMenuLigne', id: 'a' }, ouvrir()], liste());
    expect(e).toMatchObject({ vue: 'formulaire', outilsOuverts: false, menuLigne: null, scrollY: 500, modifie: false });
    e = jouer([{ type: 'modifierChamp', cle: 'n', valeur: 2 }, { type: 'quitterVue', force: false }], e);
    expect(e).toMatchObject({ vue: 'formulaire', modaleSaisie: true, valeurs: { n: 2 } });
    e = jouer([{ type: 'fermerModaleSaisie' }], e);
    expect(e).toMatchObject({ vue: 'formulaire', modaleSaisie: false, valeurs: { n: 2 }, modifie: true });
    e = jouer([{ type: 'quitterVue', force: true }], e);
    expect(e).toMatchObject({ vue: 'liste', modifie: false, idEdite: null, base: null, defilementARestaurer: true, scrollY: 500 });
  });

  it('un formulaire intact se quitte sans question', () => {
    expect(jouer([ouvrir('a'), { type: 'quitterVue', force: false }], liste())).toMatchObject({ vue: 'liste', modaleSaisie: false });
  });

  it('depuis une fiche, la modification garde la position de la liste', () => {
    const e = jouer([{ type: 'ouvrirFiche', fiche: { id: 'a' }, scrollY: 120 }, ouvrir('a')], liste());
    expect(e).toMatchObject({ vue: 'formulaire', scrollY: 120, idEdite: 'a', base: { op: 'op-a', version: 2 } });
  });

  it('échec : formulaire gardé; conflit : retour à la liste', () => {
    const modifie = jouer([ouvrir('a'), { type: 'modifierChamp', cle: 'n', valeur: 3 }], liste());
    expect(jouer([{ type: 'ecritureEchouee', message: 'Enregistrement non appliqué.', conflit: false }], modifie)).toMatchObject({
      vue: 'formulaire',
      valeurs: { n: 3 },
      modifie: true,
      message: 'Enregistrement non appliqué.',
    });
    expect(jouer([{ type: 'ecritureEchouee', message: 'Conflit', conflit: true }], modifie)).toMatchObject({
      vue: 'liste',
      modifie: false,
      idEdite: null,
      message: 'Conflit',
    });
  });

  it('suppression : la sélection perd les ids supprimés; la fiche qui en montre un se ferme', () => {
    let e = jouer([{ type: 'cocher', id: 'a' }, { type: 'cocher', id: 'b' }, { type: 'ouvrirFiche', fiche: { id: 'a' }, scrollY: 0 }], liste());
    e = jouer([{ type: 'demanderSuppression', demande: { ids: ['a'], label: 'cette fiche (X)' } }], e);
    expect(e.suppression).toEqual({ ids: ['a'], label: 'cette fiche (X)' });
    e = jouer([{ type: 'supprime', ids: ['a'], message: '1 élément(s) supprimé(s) définitivement.' }], e);
    expect(e).toMatchObject({ vue: 'liste', ficheAffichee: null, suppression: null, selection: ['b'] });
    const autre = jouer([{ type: 'ouvrirFiche', fiche: { id: 'c' }, scrollY: 0 }, { type: 'supprime', ids: ['b'], message: 'm' }], e);
    expect(autre).toMatchObject({ vue: 'fiche', selection: [] });
  });

  it('un message appartient à sa vue : la fiche ou le formulaire suivant s’ouvre sans lui', () => {
    const enregistre = jouer([ouvrir('a'), { type: 'enregistre', message: 'Modifications enregistrées.' }], liste());
    expect(enregistre).toMatchObject({ vue: 'liste', message: 'Modifications enregistrées.' });
    expect(jouer([{ type: 'ouvrirFiche', fiche: { id: 'a' }, scrollY: 0 }], enregistre).message).toBe('');
    expect(jouer([ouvrir()], enregistre).message).toBe('');
    const surFiche = jouer([{ type: 'ouvrirFiche', fiche: { id: 'a' }, scrollY: 0 }, { type: 'resultatDocument', message: 'PDF enregistré.' }], liste());
    expect(jouer([{ type: 'quitterVue', force: false }], surFiche)).toMatchObject({ vue: 'liste', message: '' });
  });

  it('entrer dans un module ferme tout', () => {
    const e = jouer([ouvrir(), { type: 'modifierChamp', cle: 'n', valeur: 2 }, { type: 'quitterVue', force: false }], liste());
    expect(jouer([entrer('module1')], e)).toMatchObject({ vue: 'liste', modifie: false, modaleSaisie: false, suppression: null, valeurs: {} });
  });
});

describe('documents et mode alignement', () => {
  const cible = { ligneId: 'a', colCle: 'num_membre', estEntete: false, libelleCol: 'N°', indexLigne: 1 };
  const entete = { ...cible, ligneId: '__header__', estEntete: true, indexLigne: 0 };
  const base = () => etatEntree({ type: 'entrer', moduleId: 'module1', modeFormation: false, memoire: null, alignements: alignementsVides() });

  it('le bouton allume le mode sur la première cible, ferme le tiroir; éteint sans perdre la cible', () => {
    let e = reduireEcran({ ...base(), outilsOuverts: true }, { type: 'basculerModeAlignement', premiere: cible });
    expect(e).toMatchObject({ modeAlignement: true, cibleAlignement: cible, porteeAlignement: 'cellule', outilsOuverts: false });
    e = reduireEcran(e, { type: 'basculerModeAlignement', premiere: null });
    expect(e).toMatchObject({ modeAlignement: false, cibleAlignement: cible });
  });

  it('viser un en-tête passe en portée colonne et allume le mode; mode et portée survivent au changement de module, pas la cible', () => {
    let e = reduireEcran(base(), { type: 'cibler', cible: entete });
    expect(e).toMatchObject({ modeAlignement: true, porteeAlignement: 'colonne' });
    e = reduireEcran(e, { type: 'entrer', moduleId: 'module2', modeFormation: false, memoire: null, alignements: alignementsVides() });
    expect(e).toMatchObject({ modeAlignement: true, porteeAlignement: 'colonne', cibleAlignement: null, apercu: null });
  });

  it('les résultats vont à la ligne d’état de l’aperçu ouvert, sinon au message; l’orientation suit l’aperçu de son type', () => {
    const apercu = { titre: 't', cibles: [], typeDocument: 'liste' as const, orientation: 'landscape' as const };
    let e = reduireEcran({ ...base(), outilsOuverts: true }, { type: 'ouvrirApercu', apercu });
    expect(e.outilsOuverts).toBe(false);
    e = reduireEcran(e, { type: 'resultatDocument', message: 'ok' });
    expect([e.statutApercu, e.message]).toEqual(['ok', '']);
    e = reduireEcran(e, { type: 'orientationChangee', typeDocument: 'fiche', orientation: 'landscape' });
    expect(e.apercu!.orientation).toBe('landscape');
    e = reduireEcran(e, { type: 'orientationChangee', typeDocument: 'liste', orientation: 'portrait' });
    expect([e.apercu!.orientation, e.orientations.liste]).toEqual(['portrait', 'portrait']);
    e = reduireEcran(e, { type: 'ouvrirApercu', apercu });
    expect(e.statutApercu).toBe('');
    e = reduireEcran(reduireEcran(e, { type: 'fermerApercu' }), { type: 'resultatDocument', message: 'hors' });
    expect(e.message).toBe('hors');
  });
});
