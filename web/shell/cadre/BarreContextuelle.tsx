// The phone's context bar above a secondary screen: back, the screen's title, and home.
import { imageIcone } from '../../ui/icones';
import type { EntreeEcran } from '../registre';

interface ProprietesBarreContextuelle {
  entree: Readonly<EntreeEcran>;
  onRetour(): void;
  onAccueil(): void;
}

export function BarreContextuelle({ entree, onRetour, onAccueil }: ProprietesBarreContextuelle) {
  return (
    <div className="zorvel-ctx-bar zorvel-no-print" data-testid="barre-contextuelle-ecran">
      <button type="button" className="zorvel-ctx-back" data-testid="btn-retour-contextuel" onClick={onRetour}>
        {imageIcone('chevron-gauche', 18)}
        Retour
      </button>
      <h2 className="zorvel-ctx-title">{entree.titreDefaut}</h2>
      {entree.afficherBoutonAccueil ? (
        <button type="button" className="zorvel-ctx-end" data-testid="btn-accueil-contextuel" onClick={onAccueil}>
          {imageIcone('accueil', 16)}
          Accueil
        </button>
      ) : (
        <span className="zorvel-ctx-spacer" aria-hidden="true" />
      )}
    </div>
  );
}
