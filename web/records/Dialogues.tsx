// The unsaved-changes dialog and the delete confirmation.
import { useRef } from 'react';
import { imageIcone } from '../ui/icones';
import { Dialogue } from './Dialogue';

const LARGEUR = { maxWidth: 460 };

export function ModaleProtectionSaisie(p: { onContinuer: () => void; onAbandonner: () => void; onEnregistrer: () => void }) {
  return (
    <Dialogue libelle="Modifications non enregistrées" testId="modal-protection-saisie" style={LARGEUR} onFermer={p.onContinuer}>
      <h3>Modifications non enregistrées</h3>
      <p>
        Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
        modifications ?
      </p>
      <div className="zorvel-form-actions">
        {/* The safe choice has the focus: Enter or a stray key keeps the form. */}
        <button type="button" className="zorvel-btn" data-testid="btn-continuer-saisie" data-focus-initial onClick={p.onContinuer}>
          Continuer la saisie
        </button>
        <button type="button" className="zorvel-btn destructif" data-testid="btn-abandonner-saisie" onClick={p.onAbandonner}>
          Abandonner
        </button>
        <button type="button" className="zorvel-btn primaire" data-testid="btn-enregistrer-quitter" onClick={p.onEnregistrer}>
          Enregistrer
        </button>
      </div>
    </Dialogue>
  );
}

export function ConfirmationSuppression(p: {
  label: string;
  onAnnuler: () => void;
  onConfirmer: () => void;
  /** What the deletion left to read (its message): the row that opened the dialog goes with it. */
  resultat?: () => HTMLElement | null;
}) {
  const confirmee = useRef(false);
  return (
    <Dialogue
      libelle="Confirmer la suppression"
      style={LARGEUR}
      onFermer={p.onAnnuler}
      focusApres={() => (confirmee.current ? (p.resultat?.() ?? null) : null)}
    >
      <h3>Confirmer la suppression</h3>
      <p>
        Voulez-vous supprimer définitivement <strong>{p.label}</strong> ? Cette opération est enregistrée dans le journal
        d&apos;audit SHA-256.
      </p>
      <div className="zorvel-form-actions">
        <button type="button" className="zorvel-btn" data-focus-initial onClick={p.onAnnuler}>
          Annuler
        </button>
        <button
          type="button"
          className="zorvel-btn destructif"
          data-testid="confirmer-suppression"
          onClick={() => {
            confirmee.current = true;
            p.onConfirmer();
          }}
        >
          {imageIcone('corbeille', 18)}
          Confirmer la suppression
        </button>
      </div>
    </Dialogue>
  );
}
