// The record screen's dialogs: a backdrop around a sheet that keeps the focus inside while open,
// closes on Escape (and, when asked, on a tap outside the sheet) and gives the focus back on closing.
import { useEffect, useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { cyclerTabulation, FOCALISABLES } from '../ui/focus';

interface Proprietes {
  libelle: string;
  testId?: string;
  classeFeuille?: string;
  style?: CSSProperties;
  onFermer: () => void;
  /** A tap on the backdrop, outside the sheet, closes the dialog. */
  fermerEnDehors?: boolean;
  children: ReactNode;
}

export function Dialogue({ libelle, testId, classeFeuille, style, onFermer, fermerEnDehors, children }: Proprietes) {
  const feuille = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const avant = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const cible = feuille.current?.querySelector<HTMLElement>('[data-focus-initial]') ?? feuille.current?.querySelector<HTMLElement>(FOCALISABLES);
    cible?.focus();
    return () => {
      // Back to the control that opened the dialog, when it is still there.
      if (avant?.isConnected) avant.focus();
    };
  }, []);

  const auClavier = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      onFermer();
    } else if (e.key === 'Tab' && feuille.current) {
      cyclerTabulation(feuille.current, e);
    }
  };

  return (
    <div
      className="zorvel-modal-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label={libelle}
      data-testid={testId}
      onKeyDown={auClavier}
      onClick={(e) => {
        if (fermerEnDehors && e.target === e.currentTarget) onFermer();
      }}
    >
      <div ref={feuille} className={classeFeuille ? `zorvel-modal-sheet ${classeFeuille}` : 'zorvel-modal-sheet'} style={style}>
        {children}
      </div>
    </div>
  );
}
