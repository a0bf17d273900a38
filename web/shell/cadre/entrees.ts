// Which entries of the menus the frame shows, and which one matches where the user is.
import type { DroitsRole } from '../../team/roles';
import { peutOuvrirEcran, type EcranId } from '../registre';

/** The administrative entries; every other entry is shown to everyone. */
export interface EntreesAdministration {
  parametres: boolean;
  misesAJour: boolean;
  equipe: boolean;
  journal: boolean;
}

/**
 * No entry leads to a screen that would be refused; on a collaborator's device no entry leads to the
 * updates screen either, although opening it is not refused.
 */
export function entreesAdministration(droits: DroitsRole, modeSecondaire: boolean): EntreesAdministration {
  return {
    parametres: peutOuvrirEcran('parametres', droits, modeSecondaire),
    misesAJour: !modeSecondaire,
    equipe: peutOuvrirEcran('equipe', droits, modeSecondaire),
    journal: peutOuvrirEcran('journal', droits, modeSecondaire),
  };
}

export interface Emplacement {
  ecranCourant: EcranId;
  moduleCourantId: string;
}

/** A module's entry is active on that module's screen; a screen's entry on that screen. */
export function estActif(emplacement: Emplacement, ecran: EcranId, moduleId?: string): boolean {
  if (emplacement.ecranCourant !== ecran) return false;
  return ecran !== 'module' || emplacement.moduleCourantId === moduleId;
}

/** The class list of a button, with "actif" added when it holds. */
export const classes = (base: string, actif: boolean): string => (actif ? `${base} actif` : base);

/** The phone's bottom bar leaves the screens that do not ask for it, and a record form or sheet. */
export function barreBasMasquee(afficherBarreInferieure: boolean, ecran: EcranId, vueModule: string): boolean {
  return !afficherBarreInferieure || (ecran === 'module' && vueModule !== 'liste');
}
