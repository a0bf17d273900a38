// Where the keyboard lands when a screen opens: on the screen's heading, so that a screen reader
// says where the user now is and Tab continues from the top of that screen, never from the page's
// body. Screens load their code on first use: the heading is awaited, for a few seconds at most.
import { useEffect, type RefObject } from 'react';
import { estVisible, focaliserRepere } from '../../ui/focus';

const ATTENTE_MAX_MS = 5_000;

/**
 * Focuses the first visible heading of `zone` once the screen is drawn (nothing in it busy); a
 * screen without one gets the focus on the zone itself, named after the screen. Gives up when
 * something inside the zone took the focus first (a form's first field) or when the screen changes
 * again.
 */
function placerFocusEcran(zone: HTMLElement, titreEcran: string): () => void {
  let observateur: MutationObserver | null = null;
  let limite: ReturnType<typeof setTimeout> | undefined;
  let nomme = false;
  // The focus at the change (a sidebar button, the context bar's "Retour"): only a move from it
  // inside the screen means the screen placed the focus itself.
  const avant = document.activeElement;
  const arreter = () => {
    observateur?.disconnect();
    clearTimeout(limite);
  };
  const essayer = (dernier: boolean): boolean => {
    const actif = document.activeElement;
    if (actif instanceof HTMLElement && actif !== avant && actif !== zone && zone.contains(actif)) return true;
    // A screen whose code is loading shows a busy placeholder: its heading is not there yet.
    if (!dernier && zone.querySelector('[aria-busy="true"]')) return false;
    const titre = [...zone.querySelectorAll<HTMLElement>('h1, h2')].find(estVisible);
    if (titre) {
      focaliserRepere(titre);
      return true;
    }
    zone.setAttribute('aria-label', titreEcran);
    nomme = true;
    focaliserRepere(zone);
    return true;
  };
  if (!essayer(false)) {
    observateur = new MutationObserver(() => {
      if (essayer(false)) arreter();
    });
    observateur.observe(zone, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-busy'] });
    limite = setTimeout(() => {
      arreter();
      essayer(true);
    }, ATTENTE_MAX_MS);
  }
  return () => {
    arreter();
    if (nomme) zone.removeAttribute('aria-label');
  };
}

/** Runs `placerFocusEcran` each time `cle` (the screen and its module) changes, and on mounting. */
export function useFocusEcran(zone: RefObject<HTMLElement>, cle: string, titreEcran: string): void {
  useEffect(() => {
    const element = zone.current;
    return element ? placerFocusEcran(element, titreEcran) : undefined;
    // The title follows the key; a new title alone is no new screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [zone, cle]);
}
