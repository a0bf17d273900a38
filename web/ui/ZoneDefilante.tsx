// A table wider than the window scrolls sideways inside its frame. With nothing focusable in it (a
// table of text), the keyboard could never scroll it, and WebKitGTK does not make such a box
// focusable by itself: while it overflows, the box takes the focus (arrow keys then scroll it) and
// carries a name, so that a screen reader says what the stop is.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';

interface ProprietesZoneDefilante {
  /** The region's name, read when the keyboard reaches it ("Comptes de l'équipe"). */
  libelle: string;
  className?: string;
  testId?: string;
  children: ReactNode;
}

/** True while the element's content is wider than its box, checked again whenever either is resized. */
function useDeborde(element: RefObject<HTMLElement>): boolean {
  const [deborde, setDeborde] = useState(false);
  useEffect(() => {
    const e = element.current;
    if (!e || typeof ResizeObserver === 'undefined') return;
    // One pixel of slack: rounding of fractional widths is no overflow.
    const mesurer = () => setDeborde(e.scrollWidth > e.clientWidth + 1);
    const observateur = new ResizeObserver(mesurer);
    observateur.observe(e);
    for (const enfant of e.children) observateur.observe(enfant);
    mesurer();
    return () => observateur.disconnect();
  }, [element]);
  return deborde;
}

export function ZoneDefilante({ libelle, className = 'zorvel-table-wrap', testId, children }: ProprietesZoneDefilante) {
  const zone = useRef<HTMLDivElement>(null);
  const deborde = useDeborde(zone);
  return (
    <div
      ref={zone}
      className={className}
      data-testid={testId}
      role={deborde ? 'region' : undefined}
      aria-label={deborde ? libelle : undefined}
      tabIndex={deborde ? 0 : undefined}
    >
      {children}
    </div>
  );
}
