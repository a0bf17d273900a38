// The first gate or the frame drawn: a User Timing mark two animation frames after it (what the
// start-up benchmark measures from the process's spawn), and the signal the root waits for before
// starting work the first screen does not need.
import { useEffect, useState } from 'react';

const MARQUE_PREMIER_ECRAN = 'zorvel-premier-ecran';

/**
 * A window that is not shown draws no frame: past this delay the first screen counts as drawn, so
 * that work waiting for it never waits for the window to show.
 */
const DELAI_PREMIER_ECRAN_MS = 1000;

let signale = false;
let resoudre: () => void = () => undefined;
const premierEcranAffiche = new Promise<void>((ok) => {
  resoudre = ok;
});
const signalerPremierEcran = () => {
  signale = true;
  resoudre();
};

/** Rendered beside the first screen's content, inside its Suspense boundary: it mounts with it. */
export function MarquePremierEcran(): null {
  useMarquePremierEcran();
  return null;
}

function useMarquePremierEcran(): void {
  useEffect(() => {
    if (signale) return;
    // Not cancelled on unmount: StrictMode's second run must not lose the one mark.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (typeof performance?.mark === 'function' && performance.getEntriesByName(MARQUE_PREMIER_ECRAN).length === 0) {
          performance.mark(MARQUE_PREMIER_ECRAN);
        }
        signalerPremierEcran();
      }),
    );
    setTimeout(signalerPremierEcran, DELAI_PREMIER_ECRAN_MS);
  }, []);
}

/** True once the first gate or the frame has been drawn. */
export function usePremierEcranAffiche(): boolean {
  const [affiche, setAffiche] = useState(false);
  useEffect(() => {
    let monte = true;
    void premierEcranAffiche.then(() => {
      if (monte) setAffiche(true);
    });
    return () => {
      monte = false;
    };
  }, []);
  return affiche;
}
