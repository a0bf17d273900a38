// Whether a scrolling box's content is wider than the box itself.
import { useEffect, useState, type RefObject } from 'react';

/**
 * True while the content of `boite` (and its first child, which may grow without the box growing) is
 * wider than the box. Measured by a resize observer, after layout: false until then, and where no
 * observer exists.
 */
export function useDebordeHorizontalement(boite: RefObject<HTMLElement | null>): boolean {
  const [deborde, setDeborde] = useState(false);
  useEffect(() => {
    const element = boite.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observateur = new ResizeObserver(() => setDeborde(element.scrollWidth > element.clientWidth + 1));
    observateur.observe(element);
    if (element.firstElementChild) observateur.observe(element.firstElementChild);
    return () => observateur.disconnect();
  }, [boite]);
  return deborde;
}
