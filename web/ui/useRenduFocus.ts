// A layer drawn over the screen (a dialog) gives the keyboard back to what opened it when it closes:
// without this the focus falls to the page's body with the layer, and the user must start again
// from the top of the page.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { rendreFocus } from './focus';

/**
 * While `ouvert` holds, remembers what had the focus when the layer opened (read as it is first
 * drawn, before its own field takes the focus); when `ouvert` turns false or the layer goes, that
 * element takes the focus back, else `repli()` (the control the layer belongs to, for a layer opened
 * by a pointer that left the focus on the page's body, as WebKit's click on a button does), else the
 * screen's heading. Declared before the layer's own focus effect.
 */
export function useRenduFocus(ouvert: boolean, repli?: () => HTMLElement | null): void {
  const ouvreur = useRef<Element | null>(null);
  const dejaOuvert = useRef(false);
  const repliCourant = useRef(repli);
  repliCourant.current = repli;
  if (ouvert && !dejaOuvert.current) ouvreur.current = document.activeElement;
  dejaOuvert.current = ouvert;
  useEffect(() => {
    // The opener went in the same change (a drawer's entry, the drawer closing as the layer opens):
    // the focus the page holds now stands for it (the drawer gives it back to its own button).
    if (ouvert && !ouvreur.current?.isConnected) ouvreur.current = document.activeElement;
  }, [ouvert]);
  useLayoutEffect(() => {
    if (!ouvert) return;
    // Given back as soon as the change that closes the layer is in the page, before any other task
    // runs. A `useEffect` would wait for React's next task, which a busy WebKit delivers a frame or
    // more later; the page's last guard (useFocusJamaisPerdu) would by then have found the focus on
    // the body and sent it to the screen's heading, where it would stay. A microtask, because when
    // the layer unmounts this runs before its elements leave the page, with the focus still inside.
    return () => queueMicrotask(() => rendreFocus(ouvreur.current, repliCourant.current?.()));
  }, [ouvert]);
}
