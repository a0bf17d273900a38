// Navigation between screens as pure functions of the navigation state: the back stack, opening a
// screen or a module, and the back step. The hook in useNavigation.ts holds the state and runs them.
import { catalogueModules, estIdModule } from '../modules/catalogue';
import type { EcranId } from './registre';

export interface EntreeNavigation {
  ecran: EcranId;
  /** Only on a "module" entry. */
  moduleId?: string;
}

export type VueModule = 'liste' | 'formulaire' | 'fiche';

export interface EtatNavigation {
  ecranCourant: EcranId;
  moduleCourantId: string;
  /** Oldest first, never longer than `LIMITE_PILE`. */
  pileNavigation: readonly EntreeNavigation[];
  vueModuleCourante: VueModule;
  formulaireModuleModifie: boolean;
  drawerModulesOuvert: boolean;
  drawerPlusOuvert: boolean;
  /**
   * Raised by every opening of a screen or a module, also of the one already shown: choosing it
   * again shows it afresh (the journal read again, a module back to its list).
   */
  ouverture: number;
}

export const LIMITE_PILE = 40;

export const etatNavigationInitial: Readonly<EtatNavigation> = Object.freeze({
  ecranCourant: 'accueil',
  moduleCourantId: catalogueModules[0].id,
  pileNavigation: [],
  vueModuleCourante: 'liste',
  formulaireModuleModifie: false,
  drawerModulesOuvert: false,
  drawerPlusOuvert: false,
  ouverture: 0,
});

export function memeEmplacement(premier: EntreeNavigation, second: EntreeNavigation): boolean {
  return premier.ecran === second.ecran && (premier.moduleId ?? '') === (second.moduleId ?? '');
}

/** The stack with the current location pushed, unless the target is where the user already is. */
export function empilerNavigation(
  pile: readonly EntreeNavigation[],
  courant: EntreeNavigation,
  cible: EntreeNavigation,
  limite = LIMITE_PILE,
): readonly EntreeNavigation[] {
  if (memeEmplacement(courant, cible)) return pile;
  const suite = [...pile, { ...courant }];
  return suite.length > limite ? suite.slice(suite.length - Math.max(0, limite)) : suite;
}

/**
 * The last entry and the stack without it. An empty stack leads home from any other screen, and
 * nowhere from home itself, so that back never leaves the application.
 */
export function depilerNavigation(
  pile: readonly EntreeNavigation[],
  courant: EntreeNavigation,
): { precedent: EntreeNavigation | null; nouvellePile: readonly EntreeNavigation[] } {
  if (pile.length > 0) return { precedent: { ...pile[pile.length - 1] }, nouvellePile: pile.slice(0, -1) };
  return { precedent: courant.ecran === 'accueil' ? null : { ecran: 'accueil' }, nouvellePile: [] };
}

export function emplacementCourant(etat: EtatNavigation): EntreeNavigation {
  return etat.ecranCourant === 'module'
    ? { ecran: 'module', moduleId: etat.moduleCourantId }
    : { ecran: etat.ecranCourant };
}

function arrivee(etat: EtatNavigation, ecranCourant: EcranId, pileNavigation: readonly EntreeNavigation[]): EtatNavigation {
  return {
    ...etat,
    ecranCourant,
    pileNavigation,
    formulaireModuleModifie: false,
    vueModuleCourante: 'liste',
    drawerModulesOuvert: false,
    drawerPlusOuvert: false,
    ouverture: etat.ouverture + 1,
  };
}

/** Opening a screen: home, or a request to empty the stack, starts a new history. */
export function versEcran(etat: EtatNavigation, ecran: EcranId, viderPile = false): EtatNavigation {
  const pile =
    viderPile || ecran === 'accueil'
      ? []
      : empilerNavigation(etat.pileNavigation, emplacementCourant(etat), { ecran });
  return arrivee(etat, ecran, pile);
}

/** Opening a module's list; an id outside the catalogue changes nothing. */
export function versModule(etat: EtatNavigation, moduleId: string): EtatNavigation {
  if (!estIdModule(moduleId)) return etat;
  const pile = empilerNavigation(etat.pileNavigation, emplacementCourant(etat), { ecran: 'module', moduleId });
  return { ...arrivee(etat, 'module', pile), moduleCourantId: moduleId };
}

/**
 * The back step over the stack. Entries the current account may not open are passed over: after
 * another account unlocks, the stack may still hold the previous one's administrative screens, and
 * landing there would show an empty screen.
 */
export function reculer(
  etat: EtatNavigation,
  peutOuvrir: (ecran: EcranId) => boolean,
): { etat: EtatNavigation; precedent: EntreeNavigation | null } {
  const courant = emplacementCourant(etat);
  let pile = etat.pileNavigation;
  for (;;) {
    const { precedent, nouvellePile } = depilerNavigation(pile, courant);
    if (precedent === null) return { etat: pile === etat.pileNavigation ? etat : { ...etat, pileNavigation: pile }, precedent: null };
    pile = nouvellePile;
    // Home is always open: the loop ends at the latest when the stack is used up.
    if (precedent.ecran !== 'accueil' && !peutOuvrir(precedent.ecran)) continue;
    const suivant = arrivee(etat, precedent.ecran, pile);
    if (precedent.ecran === 'module' && precedent.moduleId && estIdModule(precedent.moduleId)) {
      suivant.moduleCourantId = precedent.moduleId;
    }
    return { etat: suivant, precedent };
  }
}
