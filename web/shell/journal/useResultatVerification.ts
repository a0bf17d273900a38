// The last verification's text outlives the journal screen: leaving it and coming back shows the
// same result, until the application restarts (a reload forgets it).
import { useCallback, useState } from 'react';

let dernierResultat = '';

/** [the last verification's text, "" before any; record a new one]. */
export function useResultatVerificationJournal() {
  const [resultat, setResultat] = useState(dernierResultat);
  const retenir = useCallback((texte: string) => {
    dernierResultat = texte;
    setResultat(texte);
  }, []);
  return [resultat, retenir] as const;
}
