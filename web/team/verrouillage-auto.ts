// When an unlocked session ends by itself: after a quiet spell, or on coming back from the
// background. The owner's device locks after 15 minutes; a collaborator's session closes after 5.
import { delaiSessionWifiMs, delaiVerrouillageMs, inactiviteDepassee } from './roles';

/** How often the idle check runs while someone is signed in. */
export const intervalleVerificationMs = 15_000;

function seuilSessionMs(modeCollaborateur: boolean): number {
  return modeCollaborateur ? delaiSessionWifiMs : delaiVerrouillageMs;
}

/** The periodic check: the last pointer or key press is at least the threshold ago. */
export function inactiviteExpiree(derniereActiviteMs: number, maintenantMs: number, modeCollaborateur: boolean): boolean {
  return maintenantMs - derniereActiviteMs >= seuilSessionMs(modeCollaborateur);
}

/** On becoming visible again: the page was hidden at least the threshold ago. */
export function retourApresArrierePlanExpire(
  masqueDepuisMs: number | null,
  maintenantMs: number,
  modeCollaborateur: boolean,
): boolean {
  if (!modeCollaborateur) return inactiviteDepassee(masqueDepuisMs, maintenantMs);
  return masqueDepuisMs !== null && maintenantMs - masqueDepuisMs >= delaiSessionWifiMs;
}
