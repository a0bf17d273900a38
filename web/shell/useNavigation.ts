// The navigation state and its actions, held by the root: opening screens and modules (with the
// rights test and the unsaved-changes guard), the drawers, and the back chain fed by on-screen back
// buttons, the mobile shell's back button and the history.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { estIdModule } from '../modules/catalogue';
import { ecouterBoutonRetourMobile } from '../pont';
import type { DroitsRole } from '../team/roles';
import {
  etatNavigationInitial,
  reculer,
  versEcran,
  versModule,
  type EtatNavigation,
  type VueModule,
} from './navigation';
import { peutOuvrirEcran, type EcranId } from './registre';
import { declencherRetour, EVENEMENT_RETOUR, parcourirChaineRetour } from '../ui/retour';

/** Layers the root draws above the screens; back closes them before it changes screen. */
export interface CouchesRacine {
  documentShellOuvert: boolean;
  fermerDocumentShell(): void;
  sauvegardeOuverte: boolean;
  fermerSauvegarde(): void;
  conflitsEnAttente: boolean;
  viderConflits(): void;
}

export interface OptionsNavigation {
  /** `droitsDuRole` of the current account's role (no account: no right). */
  droits: DroitsRole;
  /** This device is a collaborator's. */
  modeSecondaire: boolean;
  /**
   * A screen's own loading, when it is opened ("accueil" also when back reaches it): recount the
   * records, read the orientations and reset the settings tab, read the accounts, read the journal.
   */
  chargerEcran?(ecran: EcranId): void;
  couches?: CouchesRacine;
}

export interface Navigation extends EtatNavigation {
  /** The unsaved-changes dialog shows while this holds. */
  navigationEnAttente: boolean;
  ouvrirEcran(ecran: EcranId, viderPile?: boolean): void;
  ouvrirModule(moduleId: string): void;
  gardeNavigation(action: () => void): void;
  declencherRetour(): void;
  traiterRetour(): void;
  basculerDrawerModules(): void;
  basculerDrawerPlus(): void;
  fermerDrawers(): void;
  /** The record screen's `onVueChange`. */
  signalerVueModule(vue: VueModule): void;
  /** The record screen's `onDirtyChange`. */
  signalerFormulaireModifie(modifie: boolean): void;
  /** Shows another module without a navigation (training from a form). */
  choisirModuleCourant(moduleId: string): void;
  /**
   * Home after an unlock or a join: a held navigation is dropped and the back stack is left as it
   * was, so back goes where it would have gone from home before the session ended (the screen shown
   * at the lock is not pushed: it was never left by a navigation).
   */
  afficherAccueil(): void;
  /** "Continuer la saisie": the held navigation is dropped, the form stays. */
  continuerSaisie(): void;
  /** "Quitter sans enregistrer": the held navigation runs. */
  quitterSansEnregistrer(): void;
}

const GARDE_HISTORIQUE = { zorvelGuard: 1 };

/** On the join path the history behaves as in any web page. */
const surCheminRejoindre = () => location.pathname.includes('rejoindre-equipe');

function pousserGarde(): void {
  try {
    history.pushState(GARDE_HISTORIQUE, '');
  } catch {
    // A history that refuses (too many calls, a sandboxed frame) only loses the guard.
  }
}

function remonterEnHaut(): void {
  try {
    window.scrollTo(0, 0);
  } catch {
    // Nothing to scroll.
  }
}

interface Courant {
  etat: EtatNavigation;
  enAttente: { executer(): void } | null;
  options: OptionsNavigation;
}

export function useNavigation(options: OptionsNavigation): Navigation {
  const [etat, setEtat] = useState<EtatNavigation>(etatNavigationInitial);
  const [enAttente, setEnAttente] = useState<Courant['enAttente']>(null);
  // The source of truth for listeners and for several actions in one event: each change is
  // computed from the latest state, not from the one the last render saw.
  const courant = useRef<Courant>({ etat, enAttente, options });
  useLayoutEffect(() => {
    courant.current.options = options;
  });

  const changer = useCallback((transition: (e: EtatNavigation) => EtatNavigation) => {
    const suivant = transition(courant.current.etat);
    if (suivant === courant.current.etat) return;
    courant.current.etat = suivant;
    setEtat(suivant);
  }, []);
  const tenir = useCallback((action: Courant['enAttente']) => {
    courant.current.enAttente = action;
    setEnAttente(action);
  }, []);

  const peutOuvrir = useCallback((ecran: EcranId) => {
    const o = courant.current.options;
    return peutOuvrirEcran(ecran, o.droits, o.modeSecondaire);
  }, []);

  const gardeNavigation = useCallback(
    (action: () => void) => {
      const e = courant.current.etat;
      if (e.ecranCourant === 'module' && e.formulaireModuleModifie) {
        changer((x) => ({ ...x, drawerModulesOuvert: false, drawerPlusOuvert: false }));
        tenir({ executer: action });
      } else {
        action();
      }
    },
    [changer, tenir],
  );

  const ouvrirEcran = useCallback(
    (ecran: EcranId, viderPile = false) => {
      // A refused opening changes and shows nothing.
      if (!peutOuvrir(ecran)) return;
      gardeNavigation(() => {
        // Checked again: a held navigation may run after another account unlocked.
        if (!peutOuvrir(ecran)) return;
        changer((x) => versEcran(x, ecran, viderPile));
        remonterEnHaut();
        courant.current.options.chargerEcran?.(ecran);
      });
    },
    [changer, gardeNavigation, peutOuvrir],
  );

  const ouvrirModule = useCallback(
    (moduleId: string) => {
      gardeNavigation(() => {
        changer((x) => versModule(x, moduleId));
        remonterEnHaut();
      });
    },
    [changer, gardeNavigation],
  );

  const fermerDrawers = useCallback(
    () => changer((x) => (x.drawerModulesOuvert || x.drawerPlusOuvert ? { ...x, drawerModulesOuvert: false, drawerPlusOuvert: false } : x)),
    [changer],
  );

  const traiterRetour = useCallback(() => {
    const { etat: e, enAttente: attente, options: o } = courant.current;
    const couches = o.couches;
    parcourirChaineRetour({
      documentShellOuvert: !!couches?.documentShellOuvert,
      fermerDocumentShell: () => couches?.fermerDocumentShell(),
      navigationEnAttente: attente !== null,
      abandonnerNavigation: () => tenir(null),
      sauvegardeOuverte: !!couches?.sauvegardeOuverte,
      fermerSauvegarde: () => couches?.fermerSauvegarde(),
      conflitsEnAttente: !!couches?.conflitsEnAttente,
      viderConflits: () => couches?.viderConflits(),
      tiroirOuvert: e.drawerModulesOuvert || e.drawerPlusOuvert,
      fermerTiroirs: fermerDrawers,
      reculer: () => {
        const { etat: suivant, precedent } = reculer(courant.current.etat, peutOuvrir);
        changer(() => suivant);
        if (precedent?.ecran === 'accueil') o.chargerEcran?.('accueil');
      },
    });
  }, [changer, fermerDrawers, peutOuvrir, tenir]);

  // One registration for the life of the root, always acting on the current state: re-registering
  // on each change would leave the mobile shell, between removal and the new handle, with no
  // listener, and its back button would then close the application.
  useEffect(() => {
    const surRetour = () => traiterRetour();
    const surHistorique = () => {
      if (surCheminRejoindre()) return;
      traiterRetour();
      pousserGarde();
    };
    window.addEventListener(EVENEMENT_RETOUR, surRetour);
    window.addEventListener('popstate', surHistorique);
    const retirerBoutonMobile = ecouterBoutonRetourMobile(surRetour);
    return () => {
      window.removeEventListener(EVENEMENT_RETOUR, surRetour);
      window.removeEventListener('popstate', surHistorique);
      retirerBoutonMobile();
    };
  }, [traiterRetour]);

  // The history guard, once: a history back then lands on a guard entry of this same page.
  const gardeInstallee = useRef(false);
  useEffect(() => {
    if (gardeInstallee.current) return;
    gardeInstallee.current = true;
    if (surCheminRejoindre()) return;
    try {
      history.replaceState(GARDE_HISTORIQUE, '');
    } catch {
      // See pousserGarde.
    }
    pousserGarde();
  }, []);

  return {
    ...etat,
    navigationEnAttente: enAttente !== null,
    ouvrirEcran,
    ouvrirModule,
    gardeNavigation,
    declencherRetour,
    traiterRetour,
    basculerDrawerModules: useCallback(
      () => changer((x) => ({ ...x, drawerModulesOuvert: !x.drawerModulesOuvert, drawerPlusOuvert: false })),
      [changer],
    ),
    basculerDrawerPlus: useCallback(
      () => changer((x) => ({ ...x, drawerPlusOuvert: !x.drawerPlusOuvert, drawerModulesOuvert: false })),
      [changer],
    ),
    fermerDrawers,
    signalerVueModule: useCallback(
      (vue: VueModule) => changer((x) => (x.vueModuleCourante === vue ? x : { ...x, vueModuleCourante: vue })),
      [changer],
    ),
    signalerFormulaireModifie: useCallback(
      (modifie: boolean) =>
        changer((x) => (x.formulaireModuleModifie === modifie ? x : { ...x, formulaireModuleModifie: modifie })),
      [changer],
    ),
    choisirModuleCourant: useCallback(
      (moduleId: string) => changer((x) => (estIdModule(moduleId) ? { ...x, moduleCourantId: moduleId } : x)),
      [changer],
    ),
    afficherAccueil: useCallback(() => {
      tenir(null);
      changer((x) => ({
        ...x,
        ecranCourant: 'accueil',
        vueModuleCourante: 'liste',
        formulaireModuleModifie: false,
        drawerModulesOuvert: false,
        drawerPlusOuvert: false,
      }));
    }, [changer, tenir]),
    continuerSaisie: useCallback(() => tenir(null), [tenir]),
    quitterSansEnregistrer: useCallback(() => {
      const action = courant.current.enAttente;
      tenir(null);
      changer((x) => ({ ...x, formulaireModuleModifie: false }));
      action?.executer();
    }, [changer, tenir]),
  };
}
