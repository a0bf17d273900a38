// Shown while a navigation is held because the record form has unsaved changes.
import { useEffect, useRef } from 'react';
import { cyclerTabulation } from '../ui/focus';
import { useRenduFocus } from '../ui/useRenduFocus';

interface ProprietesModaleProtectionNavigation {
  /** "Continuer la saisie": the held navigation is dropped; the form stays as it was. */
  onContinuer(): void;
  /** "Quitter sans enregistrer": the changes are given up and the navigation runs. */
  onQuitter(): void;
}

export function ModaleProtectionNavigation({ onContinuer, onQuitter }: ProprietesModaleProtectionNavigation) {
  const continuer = useRef<HTMLButtonElement>(null);
  // Kept on: the navigation went on and the new screen places the focus; given up: back to the
  // control that asked for the navigation.
  useRenduFocus(true);
  // The safe choice has the focus, so Enter or a stray key press keeps the form.
  useEffect(() => continuer.current?.focus(), []);
  return (
    <div
      className="zorvel-modal-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label="Quitter le formulaire en cours"
      data-testid="modal-protection-nav"
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onContinuer();
        } else if (e.key === 'Tab') {
          cyclerTabulation(e.currentTarget, e);
        }
      }}
    >
      <div className="zorvel-modal-sheet" style={{ maxWidth: 440 }}>
        <h3>Modifications non enregistrées</h3>
        <p>
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou
          quitter sans enregistrer ?
        </p>
        <div className="zorvel-form-actions">
          <button ref={continuer} type="button" className="zorvel-btn primaire" onClick={onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" className="zorvel-btn destructif" onClick={onQuitter}>
            Quitter sans enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}
