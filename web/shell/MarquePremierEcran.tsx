// A User Timing mark two animation frames after the first gate or the frame is drawn: what the
// start-up benchmark measures from the process's spawn. Nothing in the application reads it.
import { useEffect } from 'react';

export const MARQUE_PREMIER_ECRAN = 'zorvel-premier-ecran';

/** Rendered beside the first screen's content, inside its Suspense boundary: it mounts with it. */
export function MarquePremierEcran(): null {
  useMarquePremierEcran();
  return null;
}

function useMarquePremierEcran(): void {
  useEffect(() => {
    if (typeof performance?.mark !== 'function' || performance.getEntriesByName(MARQUE_PREMIER_ECRAN).length > 0) return;
    // Not cancelled on unmount: StrictMode's second run must not lose the one mark.
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        if (performance.getEntriesByName(MARQUE_PREMIER_ECRAN).length === 0) performance.mark(MARQUE_PREMIER_ECRAN);
      }),
    );
  }, []);
}
