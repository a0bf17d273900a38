// The record screen's dialogs: a backdrop around a sheet that keeps the focus inside while open,
// closes on Escape (and, when asked, on a tap outside the sheet) and gives the focus back on closing.
import { useEffect, useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { cyclerTabulation, FOCALISABLES, rendreFocus } from '../ui/focus';

interface Proprietes {
  libelle: string;
  testId?: string;
  classeFeuille?: string;
  style?: CSSProperties;
  onFermer: () => void;
  /** A tap on the backdrop, outside the sheet, closes the dialog. */
  fermerEnDehors?: boolean;
  /** Read on closing: what takes the focus in place of what opened the dialog (what it did), when any. */
  focusApres?: () => HTMLElement | null;
  children: ReactNode;
}

export function Dialogue({ libelle, testId, classeFeuille, style, onFermer, fermerEnDehors, focusApres, children }: Proprietes) {
  const feuille = useRef<HTMLDivElement>(null);
  const apres = useRef(focusApres);
  apres.current = focusApres;

  useEffect(() => {
    const avant = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const cible = feuille.current?.querySelector<HTMLElement>('[data-focus-initial]') ?? feuille.current?.querySelector<HTMLElement>(FOCALISABLES);
    cible?.focus();
    return () => {
      // To what the dialog did when it says so, else back to the control that opened it when it is
      // still there (else the screen's heading).
      const resultat = apres.current?.() ?? null;
      if (!resultat && avant?.isConnected) avant.focus();
      rendreFocus(resultat, avant);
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
