// The single back chain: every back request (on-screen "Retour", the mobile shell's back button, the
// history's back) closes the topmost layer first and only then moves back one screen.

/** Window events of the back protocol. */
export const EVENEMENT_RETOUR = 'zorvel-back';
export const EVENEMENT_RETOUR_VISUALISEUR = 'zorvel-back-viewer';
const EVENEMENT_RETOUR_CALENDRIER = 'zorvel-back-cal';
export const EVENEMENT_RETOUR_MODULE = 'zorvel-back-module';

/** A shell may read this window flag to learn whether the page took the back press. */
const DRAPEAU_RETOUR_TRAITE = '__zorvelBackHandled';

export function marquerRetourTraite(traite: boolean): void {
  (window as unknown as Record<string, unknown>)[DRAPEAU_RETOUR_TRAITE] = traite;
}

/** What every on-screen back button calls. */
export function declencherRetour(): void {
  marquerRetourTraite(false);
  window.dispatchEvent(new Event(EVENEMENT_RETOUR));
}

/** Dispatches a cancelable back event; true when a component consumed it. */
function consomme(nom: string): boolean {
  const evenement = new Event(nom, { cancelable: true });
  window.dispatchEvent(evenement);
  return evenement.defaultPrevented;
}

/** The layers the root holds and its back step, as the chain sees them at the moment of the press. */
export interface ContexteRetour {
  documentShellOuvert: boolean;
  fermerDocumentShell(): void;
  navigationEnAttente: boolean;
  abandonnerNavigation(): void;
  sauvegardeOuverte: boolean;
  fermerSauvegarde(): void;
  conflitsEnAttente: boolean;
  viderConflits(): void;
  tiroirOuvert: boolean;
  fermerTiroirs(): void;
  reculer(): void;
}

type EtapeRetour =
  | 'document-shell'
  | 'visualiseur'
  | 'calendrier'
  | 'navigation-en-attente'
  | 'sauvegarde'
  | 'conflits'
  | 'tiroirs'
  | 'module'
  | 'pile';

/** Runs the chain; answers the step that acted. */
export function parcourirChaineRetour(c: ContexteRetour): EtapeRetour {
  marquerRetourTraite(true);
  if (c.documentShellOuvert) {
    c.fermerDocumentShell();
    return 'document-shell';
  }
  // Any A4 viewer, also one a screen opened: it closes its menu or itself and cancels the event.
  if (document.querySelector('.zorvel-doc-viewer-bg') && consomme(EVENEMENT_RETOUR_VISUALISEUR)) return 'visualiseur';
  if (document.querySelector('.zorvel-cal-popover')) {
    window.dispatchEvent(new Event(EVENEMENT_RETOUR_CALENDRIER));
    return 'calendrier';
  }
  if (c.navigationEnAttente) {
    c.abandonnerNavigation();
    return 'navigation-en-attente';
  }
  if (c.sauvegardeOuverte) {
    c.fermerSauvegarde();
    return 'sauvegarde';
  }
  if (c.conflitsEnAttente) {
    c.viderConflits();
    return 'conflits';
  }
  if (c.tiroirOuvert) {
    c.fermerTiroirs();
    return 'tiroirs';
  }
  // The record screen closes its own layers or leaves a form or record sheet for its list.
  if (consomme(EVENEMENT_RETOUR_MODULE)) return 'module';
  c.reculer();
  return 'pile';
}
