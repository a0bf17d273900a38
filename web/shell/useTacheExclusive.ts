// One piece of work at a time behind a button: a double click, or a second click while the first
// run waits on the database, is ignored instead of running the work twice.
import { useCallback, useRef, useState } from 'react';

interface TacheExclusive {
  enCours: boolean;
  /** Runs the work unless a run is under way; resolves when it ends (its rejection passes through). */
  lancer(tache: () => Promise<unknown>): Promise<void>;
}

export function useTacheExclusive(): TacheExclusive {
  const [enCours, setEnCours] = useState(false);
  // A ref, not the state: two clicks in one frame both see the state still false.
  const occupe = useRef(false);
  const lancer = useCallback(async (tache: () => Promise<unknown>) => {
    if (occupe.current) return;
    occupe.current = true;
    setEnCours(true);
    try {
      await tache();
    } finally {
      occupe.current = false;
      setEnCours(false);
    }
  }, []);
  return { enCours, lancer };
}
