// Long lists arrive in slices: the rows that fill the window first, the rest after each paint, so a
// screen change, a keystroke or a sort shows its first rows at once however long the list.
import { startTransition, useEffect, useState } from 'react';

export const PREMIERE_TRANCHE = 40;
export const TRANCHE = 250;
/** Below the height of any list row: more rows than needed rather than a gap at the bottom. */
const HAUTEUR_LIGNE_MIN_PX = 28;

/** Rows enough to fill the window scrolled to `defilement`, so that the scroll position holds. */
export function lignesPourCouvrir(defilement: number, hauteurFenetre: number): number {
  return Math.max(PREMIERE_TRANCHE, Math.ceil((Math.max(0, defilement) + hauteurFenetre) / HAUTEUR_LIGNE_MIN_PX));
}

/**
 * How many rows of `liste` to draw. A new list starts from the rows that cover the window (scrolled to
 * `defilement`); each later slice is drawn after the previous one is painted, as interruptible work,
 * so typing and clicks go first.
 */
export function useLignesProgressives(liste: readonly unknown[], defilement: number): number {
  const [etat, setEtat] = useState(() => ({ liste, limite: lignesPourCouvrir(defilement, window.innerHeight) }));
  let limite = etat.limite;
  if (etat.liste !== liste) {
    limite = lignesPourCouvrir(defilement, window.innerHeight);
    setEtat({ liste, limite });
  }

  useEffect(() => {
    if (etat.liste !== liste || etat.limite >= liste.length) return;
    let minuterie = 0;
    // A frame callback runs before the paint; a task queued from it runs after.
    const image = requestAnimationFrame(() => {
      minuterie = window.setTimeout(() =>
        startTransition(() => setEtat((e) => (e.liste === liste ? { liste, limite: e.limite + TRANCHE } : e))),
      );
    });
    return () => {
      cancelAnimationFrame(image);
      clearTimeout(minuterie);
    };
  }, [etat, liste]);

  return Math.min(limite, liste.length);
}
