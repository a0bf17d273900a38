// On a phone, the on-screen keyboard takes half the screen: while it is open the root element
// carries `zorvel-kb-open`, and the style sheet hides the bottom bar and the viewer's footer.
import { useEffect } from 'react';

const CLASSE_CLAVIER_OUVERT = 'zorvel-kb-open';
/** Below this width the layout is a phone's. */
const LARGEUR_TELEPHONE = 640;
/** The visual viewport shrinks below this share of the window while the keyboard shows. */
const PART_VISIBLE = 0.78;
/** Leaving one field for another must not flash the bottom bar in between. */
const DELAI_SORTIE_MS = 40;

const TYPES_SANS_CLAVIER = new Set(['checkbox', 'range', 'file']);

/** A field that brings up the keyboard. */
function ouvreLeClavier(element: Element | null): boolean {
  if (!element) return false;
  const nom = element.tagName;
  if (nom === 'TEXTAREA' || nom === 'SELECT') return true;
  return nom === 'INPUT' && !TYPES_SANS_CLAVIER.has((element as HTMLInputElement).type);
}

export function clavierOuvert(largeur: number, hauteur: number, hauteurVisible: number | null, focalise: Element | null): boolean {
  if (largeur >= LARGEUR_TELEPHONE) return false;
  return (hauteurVisible !== null && hauteurVisible < PART_VISIBLE * hauteur) || ouvreLeClavier(focalise);
}

export function useClavierVirtuel(): void {
  useEffect(() => {
    const racine = document.documentElement;
    const vue = window.visualViewport ?? null;
    let minuterie: ReturnType<typeof setTimeout> | null = null;

    const evaluer = (focalise: Element | null) => {
      const ouvert = clavierOuvert(window.innerWidth, window.innerHeight, vue ? vue.height : null, focalise);
      racine.classList.toggle(CLASSE_CLAVIER_OUVERT, ouvert);
    };
    const annuler = () => {
      if (minuterie !== null) clearTimeout(minuterie);
      minuterie = null;
    };
    const surTaille = () => evaluer(document.activeElement);
    const surFocus = (e: FocusEvent) => {
      annuler();
      evaluer(e.target instanceof Element ? e.target : null);
    };
    const surSortie = () => {
      annuler();
      minuterie = setTimeout(() => {
        minuterie = null;
        evaluer(document.activeElement);
      }, DELAI_SORTIE_MS);
    };

    vue?.addEventListener('resize', surTaille);
    window.addEventListener('resize', surTaille);
    window.addEventListener('focusin', surFocus);
    window.addEventListener('focusout', surSortie);
    return () => {
      annuler();
      vue?.removeEventListener('resize', surTaille);
      window.removeEventListener('resize', surTaille);
      window.removeEventListener('focusin', surFocus);
      window.removeEventListener('focusout', surSortie);
      racine.classList.remove(CLASSE_CLAVIER_OUVERT);
    };
  }, []);
}
