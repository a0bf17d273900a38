// The strips above the header: training mode, and the collaborator's connection.
import { libelleRole } from '../../team/roles';

export function BanniereFormation({ onQuitter }: { onQuitter(): void }) {
  return (
    <div className="zorvel-banner-formation" data-testid="banniere-formation" role="status">
      <span>Mode formation — Données fictives isolées</span>
      <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="btn-quitter-formation" onClick={onQuitter}>
        Revenir au mode opérationnel
      </button>
    </div>
  );
}

export interface ProprietesBanniereCollaborateur {
  synchroEnCours: boolean;
  joignable: boolean;
  nomComplet: string;
  role: string;
  /** Operations waiting in the offline queue. */
  enAttente: number;
  onSynchroniser(): void;
  onDeconnexion(): void;
}

/** Status text and background of the strip. */
export function etatBanniereCollaborateur(synchroEnCours: boolean, joignable: boolean): { texte: string; fond: string } {
  if (synchroEnCours) return { texte: 'Mise à jour en cours', fond: '#2563EB' };
  return joignable ? { texte: 'Connecté', fond: '#1D3F91' } : { texte: 'Hors du réseau', fond: '#B45309' };
}

export function BanniereCollaborateur(p: ProprietesBanniereCollaborateur) {
  const { texte, fond } = etatBanniereCollaborateur(p.synchroEnCours, p.joignable);
  return (
    <div className="zorvel-banner-formation" data-testid="banniere-wifi-secondaire" style={{ background: fond, color: '#FFFFFF' }}>
      <span role="status">
        <span data-testid="statut-wifi-secondaire">{texte}</span> · {p.nomComplet} ({libelleRole(p.role)})
        {p.enAttente > 0 && (
          <>
            {' '}
            <strong data-testid="compteur-brouillons-wifi">· {p.enAttente} opération(s) en attente</strong>
          </>
        )}
      </span>
      <span style={{ display: 'inline-flex', gap: 8 }}>
        <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="btn-sync-wifi-maintenant" onClick={p.onSynchroniser}>
          Synchroniser
        </button>
        <button type="button" className="zorvel-btn zorvel-btn-compact" data-testid="btn-deconnexion-wifi" onClick={p.onDeconnexion}>
          Déconnexion
        </button>
      </span>
    </div>
  );
}
