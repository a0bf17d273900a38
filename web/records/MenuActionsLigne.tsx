// The phone list's action sheet of one row: open, edit, the record's documents, delete.
import type { ReactNode } from 'react';
import { Dialogue } from './Dialogue';

interface Proprietes {
  moduleId: string;
  reference: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onFermer: () => void;
  onOuvrir: () => void;
  onModifier: () => void;
  onSupprimer: () => void;
  /**
   * "Aperçu & PDF A4" and "Imprimer A4", between "Modifier l'enregistrement" and "Supprimer"; given
   * the sheet's closing so that each item closes it first.
   */
  elementsDocuments?: (fermer: () => void) => ReactNode;
}

export function MenuActionsLigne(p: Proprietes) {
  // Each item closes the sheet first, then acts.
  const puis = (action: () => void) => () => {
    p.onFermer();
    action();
  };
  return (
    <Dialogue
      libelle={`Actions — ${p.reference}`}
      testId={`menu-actions-ligne-${p.moduleId}`}
      classeFeuille="zorvel-action-sheet"
      onFermer={p.onFermer}
      fermerEnDehors
    >
      <div className="zorvel-action-sheet-bar">
        <button type="button" className="zorvel-ctx-back" data-testid="btn-retour-actions-ligne" onClick={p.onFermer}>
          Retour
        </button>
        <strong className="zorvel-ctx-title">{p.reference}</strong>
        <button type="button" className="zorvel-ctx-end" data-testid="btn-fermer-actions-ligne" onClick={p.onFermer}>
          Fermer
        </button>
      </div>
      <button type="button" className="zorvel-menu-item" data-testid={`action-ouvrir-${p.moduleId}`} onClick={puis(p.onOuvrir)}>
        Ouvrir la fiche détaillée
      </button>
      {p.peutEcrire && (
        <button type="button" className="zorvel-menu-item" data-testid={`modifier-ligne-${p.moduleId}`} onClick={puis(p.onModifier)}>
          Modifier l&apos;enregistrement
        </button>
      )}
      {p.elementsDocuments?.(p.onFermer)}
      {p.peutSupprimer && (
        <button type="button" className="zorvel-menu-item destructif" onClick={puis(p.onSupprimer)}>
          Supprimer
        </button>
      )}
    </Dialogue>
  );
}
