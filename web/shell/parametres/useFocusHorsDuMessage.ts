// The settings' message box stays stuck below the sticky bars while the screen scrolls (style
// sheet), so a control the keyboard lands on just below those bars could be hidden under it: the
// button a backup gives the focus back to, a card's field reached by Shift+Tab. The browser scrolls
// only to a control out of the window, and one under a stuck box is in it: such a control is
// scrolled clear of the box here (focus not obscured, WCAG 2.4.11).
import { useLayoutEffect, type RefObject } from 'react';

/** Room kept between the box and the control brought out from under it. */
const MARGE_PX = 8;

/** Scrolls the window so that the focused control, when `boite` covers it, stands just below it. */
export function degagerFocus(boite: HTMLElement): void {
  const actif = document.activeElement;
  if (!(actif instanceof HTMLElement) || boite.contains(actif)) return;
  const b = boite.getBoundingClientRect();
  const r = actif.getBoundingClientRect();
  if (b.height > 0 && r.bottom > b.top && r.top < b.bottom + MARGE_PX) window.scrollBy(0, r.top - b.bottom - MARGE_PX);
}

/**
 * While `message` is shown in `boite`, each focus placed inside `ecran` (and the focus held when the
 * message appears or changes) is kept clear of the box. Controls outside the screen (the drawers,
 * the dialogs, the bars) lie over the page, not under the box.
 */
export function useFocusHorsDuMessage(ecran: RefObject<HTMLElement>, boite: RefObject<HTMLElement>, message: string): void {
  useLayoutEffect(() => {
    if (message === '') return;
    const degager = () => {
      if (boite.current && ecran.current?.contains(document.activeElement)) degagerFocus(boite.current);
    };
    degager();
    // A layout effect: listening from the change that shows the message, before the focus a closing
    // dialog gives back in the same change arrives.
    document.addEventListener('focusin', degager);
    return () => document.removeEventListener('focusin', degager);
  }, [ecran, boite, message]);
}
