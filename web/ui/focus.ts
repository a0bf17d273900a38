// Placing the keyboard's focus on something that is not a control (a heading, a message, a region)
// when a screen or a view replaces the one that held it: the focus would otherwise fall to the
// page's body, and a screen reader would say nothing of where the user now is.

/** Shown on screen: not inside a hidden element (the context bar is hidden on wider windows). */
export const estVisible = (e: HTMLElement): boolean => e.getClientRects().length > 0;

/**
 * Gives the focus to an element, focusable from script only when it is not a control; by default
 * without scrolling to it.
 */
export function focaliserRepere(e: HTMLElement, options: FocusOptions = { preventScroll: true }): void {
  if (!e.hasAttribute('tabindex') && e.tabIndex < 0) e.tabIndex = -1;
  e.focus(options);
}

/** What Tab can reach inside a modal, in the page's order. */
export const FOCALISABLES =
  'button:not(:disabled), [href], input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"])';

/**
 * Tab pressed while a modal is open: the focus goes round its controls (from the last to the first,
 * Shift+Tab from the first to the last, from outside into it), so the page under it stays out of the
 * keyboard's reach. A modal with nothing to focus leaves the key alone.
 */
export function cyclerTabulation(modale: HTMLElement, e: { shiftKey: boolean; preventDefault(): void }): void {
  const elements = [...modale.querySelectorAll<HTMLElement>(FOCALISABLES)];
  if (elements.length === 0) return;
  const i = elements.indexOf(document.activeElement as HTMLElement);
  e.preventDefault();
  elements[e.shiftKey ? (i <= 0 ? elements.length - 1 : i - 1) : (i + 1) % elements.length]!.focus();
}

/** Can take the keyboard's focus now: still in the page, shown, not disabled, not inside an inert part. */
function peutRecevoirFocus(e: Element | null): e is HTMLElement {
  return (
    e instanceof HTMLElement &&
    e !== document.body &&
    e.isConnected &&
    estVisible(e) &&
    !(e as HTMLButtonElement).disabled &&
    e.closest('[inert]') === null
  );
}

/**
 * The heading of the screen shown in the page's main area (the first one drawn), else that area
 * itself: where the keyboard goes back when what it was on is gone with nothing to replace it.
 */
export function repereEcran(): HTMLElement | null {
  const zone = document.querySelector<HTMLElement>('main');
  if (!zone) return null;
  return [...zone.querySelectorAll<HTMLElement>('h1, h2, h3')].find(estVisible) ?? zone;
}

/**
 * A layer has closed (a dialog, a message): the focus goes back to `ouvreur` (what opened it) when
 * it can still take it, else to `repli`, else to the screen's heading. Only when the focus was lost
 * with the layer: a focus the user or the new screen placed meanwhile stays where it is.
 */
export function rendreFocus(ouvreur: Element | null, repli?: HTMLElement | null): void {
  const actif = document.activeElement;
  if (actif !== null && actif !== document.body && actif.isConnected) return;
  const cible = [ouvreur, repli ?? null].find(peutRecevoirFocus) ?? repereEcran();
  // Brought into view if it is out of it: the user must see where the keyboard now is.
  if (cible) focaliserRepere(cible, { preventScroll: false });
}
