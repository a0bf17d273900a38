// A modal layer's surroundings made inert while it is open: everything beside it, and beside each
// of its ancestors up to the body, can be neither focused, clicked nor read by a screen reader.
// Elements that appear meanwhile (a banner, a message) are made inert as they come. Elements that
// match `garder` stay live (bars drawn in front of the layer, whose buttons still act on it).
import { useEffect, type RefObject } from 'react';

/** Makes every sibling of the element and of its ancestors inert until the returned function runs. */
function rendreResteInerte(element: HTMLElement, garder?: string): () => void {
  const rendus = new Set<Element>();
  const observateurs: MutationObserver[] = [];
  const marquer = (e: Element, garde: Element) => {
    // An element inert before us (another layer's doing) stays so after us.
    if (e === garde || e.hasAttribute('inert') || e.tagName === 'SCRIPT' || (garder && e.matches(garder))) return;
    e.setAttribute('inert', '');
    rendus.add(e);
  };
  for (let garde: Element = element; garde.parentElement && garde !== document.body; garde = garde.parentElement) {
    const parent = garde.parentElement;
    for (const frere of parent.children) marquer(frere, garde);
    const g = garde;
    const observateur = new MutationObserver((changements) => {
      for (const c of changements) for (const n of c.addedNodes) if (n instanceof Element) marquer(n, g);
    });
    observateur.observe(parent, { childList: true });
    observateurs.push(observateur);
  }
  return () => {
    for (const o of observateurs) o.disconnect();
    for (const e of rendus) e.removeAttribute('inert');
  };
}

export function useResteInerte(ref: RefObject<HTMLElement>, garder?: string): void {
  useEffect(() => {
    const element = ref.current;
    return element ? rendreResteInerte(element, garder) : undefined;
  }, [ref, garder]);
}
