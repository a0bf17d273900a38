// The shell document the root shows in the A4 viewer, and its status line. Each opening is numbered:
// an action still running when its document is closed or replaced reports nothing on the next one.
import { useCallback, useState } from 'react';
import type { Orientation } from '../documents/preferences';
import type { DocumentShell } from './document-shell';

interface EtatDocumentShell {
  documentShell: DocumentShell | null;
  statutDocumentShell: string;
  /** The opening the shown document belongs to. */
  numero: number;
}

export interface DocumentShellRacine extends EtatDocumentShell {
  /** Replaces any shown document and empties the status line. */
  ouvrirDocumentShell(document: DocumentShell): void;
  fermerDocumentShell(): void;
  changerOrientationDocumentShell(orientation: Orientation): void;
  /** The status after an action of opening `numero`; dropped when another document is shown now. */
  signalerStatutDocumentShell(numero: number, statut: string): void;
}

export function useDocumentShell(): DocumentShellRacine {
  const [etat, setEtat] = useState<EtatDocumentShell>({ documentShell: null, statutDocumentShell: '', numero: 0 });
  return {
    ...etat,
    ouvrirDocumentShell: useCallback(
      (documentShell: DocumentShell) => setEtat((e) => ({ documentShell, statutDocumentShell: '', numero: e.numero + 1 })),
      [],
    ),
    fermerDocumentShell: useCallback(
      () => setEtat((e) => (e.documentShell ? { documentShell: null, statutDocumentShell: '', numero: e.numero + 1 } : e)),
      [],
    ),
    changerOrientationDocumentShell: useCallback(
      (orientation: Orientation) =>
        setEtat((e) =>
          e.documentShell && e.documentShell.orientation !== orientation
            ? { ...e, documentShell: { ...e.documentShell, orientation } }
            : e,
        ),
      [],
    ),
    signalerStatutDocumentShell: useCallback(
      (numero: number, statut: string) =>
        setEtat((e) => (e.documentShell && e.numero === numero ? { ...e, statutDocumentShell: statut } : e)),
      [],
    ),
  };
}
