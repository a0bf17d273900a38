// The last guard against a focus fallen to the page's body, for every screen at once: a button
// disabled while its work runs, or a control removed by what it did (a message closed, a banner
// left, a row deleted), drops the keyboard's focus to the body, and a screen reader then says
// nothing of where the user is. The screens place the focus themselves where they know better (the
// result, the control that opened a dialog); this only acts once they have had their turn and the
// focus is still nowhere.
import { useEffect } from 'react';
import { estVisible, FOCALISABLES, focaliserRepere, repereEcran } from './focus';

const perdu = () => document.activeElement === null || document.activeElement === document.body;

/** Where the keyboard goes when what it was on is gone: inside the open modal if any, else the screen's heading. */
function repli(): HTMLElement | null {
  const modales = [...document.querySelectorAll<HTMLElement>('[aria-modal="true"]')].filter(estVisible);
  const modale = modales[modales.length - 1];
  if (modale) return [...modale.querySelectorAll<HTMLElement>(FOCALISABLES)].find(estVisible) ?? modale;
  return repereEcran();
}

/** The control next to a disabled `bouton` in the keyboard's order (in its modal, if any), else `repli()`. */
function voisin(bouton: HTMLElement): HTMLElement | null {
  const portee = bouton.closest<HTMLElement>('[aria-modal="true"]') ?? bouton.closest('main') ?? document.body;
  const controles = [...portee.querySelectorAll<HTMLElement>(FOCALISABLES)].filter((e) => estVisible(e) && e.closest('[inert]') === null);
  const avant = controles.filter((e) => bouton.compareDocumentPosition(e) & Node.DOCUMENT_POSITION_PRECEDING);
  return avant[avant.length - 1] ?? controles.find((e) => !avant.includes(e)) ?? repli();
}

/** After the screens' own effects and the next frame: they go first. */
const apresLesEcrans = (f: () => void) => requestAnimationFrame(() => setTimeout(f, 0));

export function installerFocusJamaisPerdu(): () => void {
  // The button disabled by what it did: the focus waits on the control before it meanwhile (a button
  // may stay disabled, the last page's "next"), and goes back to the button when it is enabled again.
  let enAttente: { bouton: HTMLElement; garde: HTMLElement | null; observateur: MutationObserver } | null = null;
  const oublier = () => {
    enAttente?.observateur.disconnect();
    enAttente = null;
  };
  const placer = (cible: HTMLElement | null) => cible && focaliserRepere(cible, { preventScroll: false });

  const attendre = (bouton: HTMLElement) => {
    oublier();
    const garde = voisin(bouton);
    const observateur = new MutationObserver(() => {
      const surGarde = perdu() || document.activeElement === garde;
      if (!bouton.isConnected) {
        // Gone with its dialog: the dialog gives the focus back to what opened it first.
        oublier();
        apresLesEcrans(() => perdu() && placer(repli()));
      } else if (!(bouton as HTMLButtonElement).disabled) {
        oublier();
        // The screen may have placed the focus on the work's result meanwhile.
        apresLesEcrans(() => surGarde && (perdu() || document.activeElement === garde) && bouton.focus());
      }
    });
    observateur.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
    enAttente = { bouton, garde, observateur };
    placer(garde);
  };

  const auDepart = (e: FocusEvent) => {
    // The focus moved to another element, or the window lost it: nothing was lost.
    if (e.relatedTarget !== null) return;
    const quitte = e.target;
    if (!(quitte instanceof HTMLElement)) return;
    // Read now: the work may be over, and the button enabled again, by the time the screens are done.
    const desactive = (quitte as HTMLButtonElement).disabled === true;
    apresLesEcrans(() => {
      if (!perdu()) return;
      if (desactive && quitte.isConnected) {
        if ((quitte as HTMLButtonElement).disabled) attendre(quitte);
        else quitte.focus();
        return;
      }
      // Clicked away onto the page itself: the user's choice, still on screen.
      if (quitte.isConnected && estVisible(quitte)) return;
      placer(repli());
    });
  };
  // Any focus placed elsewhere ends the wait.
  const alArrivee = (e: FocusEvent) => {
    if (enAttente && e.target !== enAttente.bouton && e.target !== enAttente.garde) oublier();
  };

  document.addEventListener('focusout', auDepart, true);
  document.addEventListener('focusin', alArrivee, true);
  return () => {
    oublier();
    document.removeEventListener('focusout', auDepart, true);
    document.removeEventListener('focusin', alArrivee, true);
  };
}

/** Keeps the keyboard's focus off the page's body while the application is open. */
export function useFocusJamaisPerdu(): void {
  useEffect(installerFocusJamaisPerdu, []);
}
