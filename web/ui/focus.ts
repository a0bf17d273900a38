// Placing the keyboard's focus on something that is not a control (a heading, a message, a region)
// when a screen or a view replaces the one that held it: the focus would otherwise fall to the
// page's body, and a screen reader would say nothing of where the user now is.

/** Shown on screen: not inside a hidden element (the context bar is hidden on wider windows). */
export const estVisible = (e: HTMLElement): boolean => e.getClientRects().length > 0;

/** Gives the focus to an element, focusable from script only when it is not a control, without scrolling to it. */
export function focaliserRepere(e: HTMLElement): void {
  if (!e.hasAttribute('tabindex') && e.tabIndex < 0) e.tabIndex = -1;
  e.focus({ preventScroll: true });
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
