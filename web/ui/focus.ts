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
