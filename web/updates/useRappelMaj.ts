// The root's hooks for the update reminder and the welcome card after an update.
import { useCallback, useEffect, useState } from 'react';
import { acquitterBienvenueMaj, rappelMajDu, versionBienvenueMaj } from './rappel';

export const INTERVALLE_RAPPEL_MS = 60_000;

/**
 * Whether the reminder dot shows: evaluated once at mount, then every minute while `proprietaire`
 * (a collaborator's device shows no reminder). `acquitterRappel` hides it after a check.
 */
export function useRappelMaj(proprietaire: boolean): { rappelVisible: boolean; acquitterRappel: () => void } {
  const [du, setDu] = useState(() => rappelMajDu());
  useEffect(() => {
    if (!proprietaire) return undefined;
    const minuterie = setInterval(() => setDu(rappelMajDu(Date.now())), INTERVALLE_RAPPEL_MS);
    return () => clearInterval(minuterie);
  }, [proprietaire]);
  const acquitterRappel = useCallback(() => setDu(false), []);
  return { rappelVisible: proprietaire && du, acquitterRappel };
}

/** The version whose welcome card the home screen shows (read once at mount), and its dismissal. */
export function useBienvenueMaj(): { versionBienvenue: string | null; acquitterBienvenue: () => void } {
  const [versionBienvenue, setVersion] = useState(() => versionBienvenueMaj());
  const acquitterBienvenue = useCallback(() => {
    acquitterBienvenueMaj();
    setVersion(null);
  }, []);
  return { versionBienvenue, acquitterBienvenue };
}
