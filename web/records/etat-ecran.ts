// The record screen's state and how each event changes it. Entering a module starts the screen
// again from its list; a load's result is taken only by the module and the load it was asked for.
import type { TypeDocumentA4 } from '../documents/modele';
import type { Orientation, PreferencesAlignement } from '../documents/preferences';
import type { MemoireListe } from '../ui/memoire-liste';
import type { DefinitionModule } from '../modules/types';
import type { FicheListe } from './chargement';
import { basculerTri, TOUS_STATUTS, type CriteresListe, type SensTri } from './filtre-tri';
import type { LigneDeBase } from './ecriture';
import type { ErreursFormulaire, ValeursFormulaire } from './formulaire';
import { basculerIdSelection, basculerToutSelectionner, retirerDeSelection, type Selection } from './selection';

export type VueModule = 'liste' | 'formulaire' | 'fiche';

/** The heading or cell that the alignment mode edits. */
export interface CibleAlignement {
  /** The record id, or "__header__" for a heading. */
  ligneId: string;
  colCle: string;
  estEntete: boolean;
  libelleCol: string;
  /** Position in the shown list from 1; 0 for a heading. */
  indexLigne: number;
}

/** The document preview the screen has open: its records by id, rebuilt from the current rows at each drawing. */
export interface ApercuDocument {
  titre: string;
  cibles: readonly string[];
  typeDocument: TypeDocumentA4;
  orientation: Orientation;
}

type OrientationsDocuments = Record<TypeDocumentA4, Orientation>;

/** A deletion waiting for its confirmation: the ids and how the dialog names them. */
interface DemandeSuppression {
  ids: readonly string[];
  label: string;
}

export const MESSAGE_LECTURE_IMPOSSIBLE = 'Lecture des données locales impossible.';

export interface EtatEcranModule extends CriteresListe {
  /** The module and mode the state belongs to: results of loads for another one are dropped. */
  moduleId: string;
  modeFormation: boolean;
  /** The root's opening the screen entered with: a new one (the module chosen again) enters again. */
  ouverture: number;
  /**
   * A new object at each entry: the screen loads the records once per entry it shows, whatever
   * brought the entry about (a module switch, the module chosen again, an update replayed by React).
   */
  jetonEntree: object;
  fiches: readonly FicheListe[];
  chargement: boolean;
  /** The latest load asked for this module: only its result sets the rows. */
  sequence: number;
  /** The last read failed: the rows shown may be stale or missing, never "no record". */
  echecLecture: boolean;
  selection: Selection;
  /** Window scroll to come back to when the list shows again. */
  scrollY: number;
  /** The list waits to scroll back to `scrollY` once its rows are there. */
  defilementARestaurer: boolean;
  vue: VueModule;
  /** The record the sheet shows (view "fiche"). */
  ficheAffichee: FicheListe | null;
  message: string;
  outilsOuverts: boolean;
  /** Record id of the open phone action sheet. */
  menuLigne: string | null;
  alignements: PreferencesAlignement;
  /** The form: its values, the errors of the last validation and whether it was changed. */
  valeurs: ValeursFormulaire;
  erreurs: ErreursFormulaire;
  modifie: boolean;
  /** The record the form edits; null for a new record. */
  idEdite: string | null;
  /** The row the edit started from (its op_uuid and version) when its form opened. */
  base: LigneDeBase | null;
  /** The unsaved-changes dialog. */
  modaleSaisie: boolean;
  suppression: DemandeSuppression | null;
  /** Survives changes of module while the screen stays. */
  modeAlignement: boolean;
  /** Survives changes of module too. */
  porteeAlignement: 'cellule' | 'colonne';
  cibleAlignement: CibleAlignement | null;
  apercu: ApercuDocument | null;
  /** The open preview's status line. */
  statutApercu: string;
  orientations: OrientationsDocuments;
}

interface Entree {
  moduleId: string;
  modeFormation: boolean;
}

const memeEntree = (etat: EtatEcranModule, a: Entree) =>
  etat.moduleId === a.moduleId && etat.modeFormation === a.modeFormation;

export type ActionEcran =
  | ({
      type: 'entrer';
      /** The root's opening; 0 when the screen is used alone. */
      ouverture?: number;
      triDefaut?: DefinitionModule['triDefaut'];
      memoire: MemoireListe | null;
      alignements: PreferencesAlignement;
      /** The stored orientation of each document type; the recommended ones when absent. */
      orientations?: OrientationsDocuments;
    } & Entree)
  | ({ type: 'chargementDebute'; sequence: number } & Entree)
  | ({ type: 'fichesChargees'; sequence: number; fiches: readonly FicheListe[]; rafraichirFiche: boolean } & Entree)
  | ({ type: 'lectureEchouee'; sequence: number } & Entree)
  | { type: 'rechercher'; recherche: string }
  | { type: 'filtrer'; filtreStatut: string }
  | { type: 'trier'; cle: string }
  | { type: 'effacerFiltres' }
  | { type: 'cocher'; id: string }
  | { type: 'toutCocher'; affichees: readonly FicheListe[] }
  | { type: 'basculerOutils' }
  | { type: 'fermerOutils' }
  | { type: 'fermerMessage' }
  | { type: 'garderDefilement'; scrollY: number }
  | { type: 'defilementRestaure' }
  | { type: 'afficherMessage'; message: string }
  | {
      type: 'ouvrirFormulaire';
      valeurs: ValeursFormulaire;
      idEdite: string | null;
      base: LigneDeBase | null;
      scrollY: number;
      /** Values put off earlier come back as unsaved changes. */
      modifie?: boolean;
    }
  | { type: 'modifierChamp'; cle: string; valeur: unknown }
  | { type: 'erreursValidation'; erreurs: ErreursFormulaire }
  | { type: 'ecritureEchouee'; message: string; conflit: boolean }
  | { type: 'enregistre'; message: string }
  | { type: 'quitterVue'; force: boolean }
  | { type: 'fermerModaleSaisie' }
  | { type: 'ouvrirFiche'; fiche: FicheListe; scrollY: number }
  | { type: 'basculerMenuLigne'; id: string }
  | { type: 'fermerMenuLigne' }
  | { type: 'demanderSuppression'; demande: DemandeSuppression }
  | { type: 'fermerSuppression' }
  | { type: 'supprime'; ids: readonly string[]; message: string }
  | { type: 'basculerModeAlignement'; premiere: CibleAlignement | null }
  | { type: 'cibler'; cible: CibleAlignement }
  | { type: 'porteeAlignement'; portee: 'cellule' | 'colonne' }
  | { type: 'alignementsChanges'; alignements: PreferencesAlignement }
  | { type: 'ouvrirApercu'; apercu: ApercuDocument }
  | { type: 'fermerApercu' }
  | { type: 'resultatDocument'; message: string }
  | { type: 'orientationChangee'; typeDocument: TypeDocumentA4; orientation: Orientation }
  | { type: 'restaurerTri'; triColonne: string; triSens: SensTri };

const estSens = (v: unknown): v is SensTri => v === 'asc' || v === 'desc';
const texteOu = (v: unknown, defaut: string): string => (typeof v === 'string' ? v : defaut);

/** The list criteria on entering a module: its memory, else the definition's defaults. */
export function criteresEntree(
  memoire: MemoireListe | null,
  triDefaut?: DefinitionModule['triDefaut'],
): CriteresListe & { scrollY: number } {
  const scrollY = memoire?.scrollY;
  return {
    recherche: texteOu(memoire?.recherche, ''),
    filtreStatut: texteOu(memoire?.filtreStatut, TOUS_STATUTS),
    triColonne: texteOu(memoire?.triColonne, triDefaut?.colonne ?? ''),
    triSens: estSens(memoire?.triSens) ? memoire.triSens : estSens(triDefaut?.sens) ? triDefaut.sens : 'desc',
    scrollY: typeof scrollY === 'number' && Number.isFinite(scrollY) && scrollY > 0 ? scrollY : 0,
  };
}

/** The state of a screen that has just entered a module: its list, empty, loading. */
export function etatEntree(action: Extract<ActionEcran, { type: 'entrer' }>, precedent?: EtatEcranModule): EtatEcranModule {
  const criteres = criteresEntree(action.memoire, action.triDefaut);
  return {
    moduleId: action.moduleId,
    modeFormation: action.modeFormation,
    ouverture: action.ouverture ?? 0,
    jetonEntree: {},
    ...criteres,
    fiches: [],
    chargement: true,
    sequence: 0,
    echecLecture: false,
    selection: [],
    defilementARestaurer: criteres.scrollY > 0,
    vue: 'liste',
    ficheAffichee: null,
    message: '',
    outilsOuverts: false,
    menuLigne: null,
    ...FORMULAIRE_FERME,
    suppression: null,
    alignements: action.alignements,
    modeAlignement: precedent?.modeAlignement ?? false,
    porteeAlignement: precedent?.porteeAlignement ?? 'cellule',
    cibleAlignement: null,
    apercu: null,
    statutApercu: '',
    orientations: action.orientations ?? { fiche: 'portrait', liste: 'landscape', vierge: 'landscape' },
  };
}

/** No form open: what entering a module, leaving a view and saving leave behind. */
const FORMULAIRE_FERME = {
  valeurs: {},
  erreurs: {},
  modifie: false,
  idEdite: null,
  base: null,
  modaleSaisie: false,
} as const satisfies Partial<EtatEcranModule>;

/** Back to the list, where the list scrolled to before the view opened. */
const retourListe = (etat: EtatEcranModule): EtatEcranModule => ({
  ...etat,
  ...FORMULAIRE_FERME,
  vue: 'liste',
  ficheAffichee: null,
  defilementARestaurer: true,
});

/** The scroll to come back to: the list's, kept only when leaving the list itself. */
const defilementGarde = (etat: EtatEcranModule, scrollY: number) => (etat.vue === 'liste' ? Math.max(0, scrollY) : etat.scrollY);

/** The record of the same id in a new list, else the one shown (it may have left the list). */
function ficheRafraichie(fiche: FicheListe, fiches: readonly FicheListe[]): FicheListe {
  return fiches.find((f) => f.id === fiche.id) ?? fiche;
}

export function reduireEcran(etat: EtatEcranModule, action: ActionEcran): EtatEcranModule {
  switch (action.type) {
    case 'entrer':
      return etatEntree(action, etat);
    case 'chargementDebute':
      if (!memeEntree(etat, action) || action.sequence <= etat.sequence) return etat;
      return { ...etat, sequence: action.sequence, chargement: true };
    case 'fichesChargees':
      if (!memeEntree(etat, action) || action.sequence !== etat.sequence) return etat;
      return {
        ...etat,
        fiches: action.fiches,
        chargement: false,
        echecLecture: false,
        ficheAffichee:
          action.rafraichirFiche && etat.ficheAffichee
            ? ficheRafraichie(etat.ficheAffichee, action.fiches)
            : etat.ficheAffichee,
      };
    case 'lectureEchouee':
      if (!memeEntree(etat, action) || action.sequence !== etat.sequence) return etat;
      return { ...etat, chargement: false, echecLecture: true, message: MESSAGE_LECTURE_IMPOSSIBLE };
    case 'rechercher':
      return { ...etat, recherche: action.recherche };
    case 'filtrer':
      return { ...etat, filtreStatut: action.filtreStatut };
    case 'trier':
      return { ...etat, ...basculerTri(etat, action.cle) };
    case 'effacerFiltres':
      return { ...etat, recherche: '', filtreStatut: TOUS_STATUTS };
    case 'cocher':
      return { ...etat, selection: basculerIdSelection(etat.selection, action.id) };
    case 'toutCocher':
      return { ...etat, selection: basculerToutSelectionner(etat.selection, action.affichees) };
    case 'basculerOutils':
      return { ...etat, outilsOuverts: !etat.outilsOuverts };
    case 'fermerOutils':
      return etat.outilsOuverts ? { ...etat, outilsOuverts: false } : etat;
    case 'fermerMessage':
      return { ...etat, message: '' };
    case 'garderDefilement':
      return { ...etat, scrollY: Math.max(0, action.scrollY) };
    case 'defilementRestaure':
      return etat.defilementARestaurer ? { ...etat, defilementARestaurer: false } : etat;
    case 'afficherMessage':
      return { ...etat, message: action.message };
    // A message belongs to the view it was given on: opening or leaving a view clears it, except
    // where the change itself reports something (a save, a deletion, a conflict).
    case 'ouvrirFormulaire':
      return {
        ...etat,
        ...FORMULAIRE_FERME,
        valeurs: action.valeurs,
        idEdite: action.idEdite,
        base: action.base,
        modifie: action.modifie === true,
        scrollY: defilementGarde(etat, action.scrollY),
        outilsOuverts: false,
        menuLigne: null,
        vue: 'formulaire',
        message: '',
      };
    case 'modifierChamp':
      return { ...etat, valeurs: { ...etat.valeurs, [action.cle]: action.valeur }, modifie: true };
    case 'erreursValidation':
      return { ...etat, erreurs: action.erreurs, modaleSaisie: false };
    case 'ecritureEchouee':
      // A conflict gives the form up: the conflict dialog shows both versions.
      return action.conflit
        ? { ...retourListe(etat), message: action.message }
        : { ...etat, modaleSaisie: false, message: action.message };
    case 'enregistre':
      return { ...retourListe(etat), message: action.message };
    case 'quitterVue':
      if (!action.force && etat.vue === 'formulaire' && etat.modifie) return { ...etat, modaleSaisie: true };
      return { ...retourListe(etat), message: '' };
    case 'fermerModaleSaisie':
      return { ...etat, modaleSaisie: false };
    case 'ouvrirFiche':
      return {
        ...etat,
        vue: 'fiche',
        ficheAffichee: action.fiche,
        scrollY: defilementGarde(etat, action.scrollY),
        menuLigne: null,
        message: '',
      };
    case 'basculerMenuLigne':
      return { ...etat, menuLigne: etat.menuLigne === action.id ? null : action.id };
    case 'fermerMenuLigne':
      return etat.menuLigne === null ? etat : { ...etat, menuLigne: null };
    case 'demanderSuppression':
      return { ...etat, suppression: action.demande };
    case 'fermerSuppression':
      return etat.suppression === null ? etat : { ...etat, suppression: null };
    case 'supprime': {
      const apres = { ...etat, suppression: null, selection: retirerDeSelection(etat.selection, action.ids), message: action.message };
      const ficheSupprimee = etat.vue === 'fiche' && etat.ficheAffichee && action.ids.includes(String(etat.ficheAffichee.id ?? ''));
      return ficheSupprimee ? { ...retourListe(apres), message: action.message } : apres;
    }
    default:
      return reduireDocuments(etat, action);
  }
}

/** The documents and the alignment mode. */
function reduireDocuments(etat: EtatEcranModule, action: ActionEcran): EtatEcranModule {
  switch (action.type) {
    case 'basculerModeAlignement': {
      const fermer = { ...etat, outilsOuverts: false };
      if (etat.modeAlignement) return { ...fermer, modeAlignement: false };
      if (etat.cibleAlignement || !action.premiere) return { ...fermer, modeAlignement: true };
      return { ...fermer, modeAlignement: true, cibleAlignement: action.premiere, porteeAlignement: 'cellule' };
    }
    case 'cibler':
      return {
        ...etat,
        modeAlignement: true,
        cibleAlignement: action.cible,
        porteeAlignement: action.cible.estEntete ? 'colonne' : 'cellule',
      };
    case 'restaurerTri':
      return { ...etat, triColonne: action.triColonne, triSens: action.triSens };
    case 'porteeAlignement':
      return { ...etat, porteeAlignement: action.portee };
    case 'alignementsChanges':
      return { ...etat, alignements: action.alignements };
    case 'ouvrirApercu':
      return { ...etat, apercu: action.apercu, statutApercu: '', outilsOuverts: false, menuLigne: null };
    case 'fermerApercu':
      return { ...etat, apercu: null };
    case 'resultatDocument':
      return etat.apercu ? { ...etat, statutApercu: action.message } : { ...etat, message: action.message };
    case 'orientationChangee': {
      const orientations = { ...etat.orientations, [action.typeDocument]: action.orientation };
      const apercu =
        etat.apercu && etat.apercu.typeDocument === action.typeDocument ? { ...etat.apercu, orientation: action.orientation } : etat.apercu;
      return { ...etat, orientations, apercu };
    }
    default:
      return etat;
  }
}
