// EMPLACEMENT PROVISOIRE — the join screen of web/lan/ takes its place when it lands (same name and
// properties); until then a collaborator's device can only go back to the owner's mode.
import type { ReponseHote } from './emplacements';

export interface ProprietesEcranRejoindreEquipe {
  structureNom?: string;
  inviteParam?: string;
  messageInitial?: string;
  onConnecteWifi: (reponse: ReponseHote) => void;
  onQuitterModeSecondaire?: () => void;
}

export function EcranRejoindreEquipe({ messageInitial = '', onQuitterModeSecondaire }: ProprietesEcranRejoindreEquipe) {
  return (
    <div className="zorvel-card" style={{ maxWidth: 500, margin: '20px auto' }} data-testid="ecran-rejoindre-equipe">
      <h2>Rejoindre mon équipe</h2>
      {messageInitial && (
        <p className="zorvel-error" role="alert" data-testid="erreur-rejoindre">
          {messageInitial}
        </p>
      )}
      {onQuitterModeSecondaire && (
        <button type="button" className="zorvel-btn" data-testid="btn-retour-mode-maitre" onClick={onQuitterModeSecondaire}>
          Utiliser cet appareil comme poste patron indépendant
        </button>
      )}
    </div>
  );
}
