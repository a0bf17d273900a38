// Long lists arrive in two steps: the rows that fill the window first, then the rest once those are
// painted, so a screen change, a keystroke or a sort shows its first rows at once however long the
// list. The rest comes in one piece: every partial addition would lay the whole table out again,
// which costs more than the rows themselves (measured: 2,000 rows in slices of 250 took three to
// five times longer to complete than in one piece after the first screenful).
import { startTransition, useEffect, useState } from 'react';

export const PREMIERE_TRANCHE = 40;
/** Below the height of any list row: more rows than needed rather than a gap at the bottom. */
const HAUTEUR_LIGNE_MIN_PX = 28;

/** Rows enough to fill the window scrolled to `defilement`, so that the scroll position holds. */
export function lignesPourCouvrir(defilement: number, hauteurFenetre: number): number {
  return Math.max(PREMIERE_TRANCHE, Math.ceil((Math.max(0, defilement) + hauteurFenetre) / HAUTEUR_LIGNE_MIN_PX));
}

/**
 * How many rows of `liste` to draw. A new list starts with the rows that cover the window (scrolled
 * to `defilement`); the others follow after that paint, as interruptible work, so typing and clicks
 * go first.
 */
export function useLignesProgressives(liste: readonly unknown[], defilement: number): number {
  const [etat, setEtat] = useState(() => ({ liste, complete: false, limite: lignesPourCouvrir(defilement, window.innerHeight) }));
  let { limite, complete } = etat;
  if (etat.liste !== liste) {
    limite = lignesPourCouvrir(defilement, window.innerHeight);
    complete = false;
    setEtat({ liste, complete, limite });
  }

  useEffect(() => {
    if (etat.liste !== liste || etat.complete || etat.limite >= liste.length) return;
    let minuterie = 0;
    // A frame callback runs before the paint; a task queued from it runs after.
    const image = requestAnimationFrame(() => {
      minuterie = window.setTimeout(() =>
        startTransition(() => setEtat((e) => (e.liste === liste ? { ...e, complete: true } : e))),
      );
    });
    return () => {
      cancelAnimationFrame(image);
      clearTimeout(minuterie);
    };
  }, [etat, liste]);

  return complete ? liste.length : Math.min(limite, liste.length);
}
