// The owner's banner for a device waiting to join: drawn by the frame above the header.
import { demandeAffichee } from './demandes';
import type { EtatServeurWifi } from './types';

export interface ProprietesBanniereDemandeWifi {
  etatServeurWifi: EtatServeurWifi;
  modeSecondaire: boolean;
  /** A decision is running: both buttons wait for it. */
  decisionEnCours: boolean;
  onDecider: (demandeId: string, accepter: boolean, nom: string) => void;
}

export function BanniereDemandeWifi({ etatServeurWifi, modeSecondaire, decisionEnCours, onDecider }: ProprietesBanniereDemandeWifi) {
  const demande = modeSecondaire ? null : demandeAffichee(etatServeurWifi);
  if (!demande) return null;
  return (
    <div
      className="zorvel-banner-formation"
      data-testid="banniere-demandes-wifi"
      role="status"
      style={{ background: '#15803D', color: '#FFFFFF' }}
    >
      <span>
        <strong>{demande.nom}</strong> ({demande.libelleRole} · {demande.appareil}) demande à rejoindre l'équipe
      </span>
      <span style={{ display: 'inline-flex', gap: 8 }}>
        {([
          [true, 'Accepter', 'btn-accepter-demande-wifi', ' primaire'],
          [false, 'Refuser', 'btn-refuser-demande-wifi', ''],
        ] as const).map(([accepter, texte, testId, style]) => (
          <button
            key={testId}
            type="button"
            className={`zorvel-btn zorvel-btn-compact${style}`}
            data-testid={testId}
            disabled={decisionEnCours}
            onClick={() => onDecider(demande.id, accepter, demande.nom)}
          >
            {texte}
          </button>
        ))}
      </span>
    </div>
  );
}
