// Whether a scrolling box's content is wider than the box itself.
import { useEffect, useState, type RefObject } from 'react';

/**
 * True while the content of `boite` is wider than the box. Its children are watched as well as the box:
 * a table grows wider as its rows arrive while its box keeps its width. Measured by a resize observer,
 * after layout: false until then, and where no observer exists.
 */
export function useDebordeHorizontalement(boite: RefObject<HTMLElement | null>): boolean {
  const [deborde, setDeborde] = useState(false);
  useEffect(() => {
    const element = boite.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observateur = new ResizeObserver(() => setDeborde(element.scrollWidth > element.clientWidth + 1));
    observateur.observe(element);
    for (const enfant of element.children) observateur.observe(enfant);
    return () => observateur.disconnect();
  }, [boite]);
  return deborde;
}
