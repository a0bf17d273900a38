// The automatic-locking hook the root component holds: it watches pointer and key presses anywhere
// in the window, the page's visibility and a 15-second check, only while someone is signed in and
// unlocked, and reports the first expiry of each such period once.
import { useCallback, useEffect, useRef } from 'react';
import type { CauseExpiration } from './session';
import { inactiviteExpiree, intervalleVerificationMs, retourApresArrierePlanExpire } from './verrouillage-auto';

export interface OptionsVerrouillageAutomatique {
  /** A user is signed in and the device is not locked. */
  actif: boolean;
  modeCollaborateur: boolean;
  /** The current account and the collaborator's bearer token: the watch is set up again when they change. */
  utilisateurId: string | null;
  jeton: string | null;
  /** Ends the session (`expirerSession` with the root's context). */
  onExpiration(cause: CauseExpiration): void;
}

interface VerrouillageAutomatique {
  /** Counts as activity now: the root calls it when an account is unlocked or connected. */
  marquerActivite(): void;
}

export function useVerrouillageAutomatique({
  actif,
  modeCollaborateur,
  utilisateurId,
  jeton,
  onExpiration,
}: OptionsVerrouillageAutomatique): VerrouillageAutomatique {
  const derniereActiviteMs = useRef<number | null>(null);
  if (derniereActiviteMs.current === null) derniereActiviteMs.current = Date.now();
  const masqueDepuisMs = useRef<number | null>(null);
  const etaitActif = useRef(false);
  const rappel = useRef(onExpiration);
  useEffect(() => {
    rappel.current = onExpiration;
  }, [onExpiration]);

  const marquerActivite = useCallback(() => {
    derniereActiviteMs.current = Date.now();
  }, []);

  useEffect(() => {
    if (!actif) {
      etaitActif.current = false;
      return;
    }
    // A period that starts now (unlock, first run, join) starts with activity; one that is only
    // set up again (new token, new mode) keeps its clock.
    if (!etaitActif.current) derniereActiviteMs.current = Date.now();
    etaitActif.current = true;

    let termine = false;
    const terminer = (cause: CauseExpiration) => {
      if (termine) return;
      termine = true;
      rappel.current(cause);
    };
    const activite = () => {
      derniereActiviteMs.current = Date.now();
    };
    const visibilite = () => {
      if (document.visibilityState === 'hidden') {
        masqueDepuisMs.current = Date.now();
        return;
      }
      const depuis = masqueDepuisMs.current;
      masqueDepuisMs.current = null;
      if (retourApresArrierePlanExpire(depuis, Date.now(), modeCollaborateur)) terminer('arriere_plan');
    };
    const verifier = () => {
      if (inactiviteExpiree(derniereActiviteMs.current ?? Date.now(), Date.now(), modeCollaborateur)) {
        terminer('inactivite');
      }
    };

    // Capture phase: a control that stops propagation still counts as activity.
    window.addEventListener('pointerdown', activite, true);
    window.addEventListener('keydown', activite, true);
    document.addEventListener('visibilitychange', visibilite);
    const minuterie = window.setInterval(verifier, intervalleVerificationMs);
    return () => {
      termine = true;
      window.removeEventListener('pointerdown', activite, true);
      window.removeEventListener('keydown', activite, true);
      document.removeEventListener('visibilitychange', visibilite);
      window.clearInterval(minuterie);
    };
  }, [actif, modeCollaborateur, utilisateurId, jeton]);

  return { marquerActivite };
}
