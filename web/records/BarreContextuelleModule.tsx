// The bar over a form or a record sheet: back, what is shown, and the same way out at its end.
import { imageIcone } from '../ui/icones';

interface Proprietes {
  vue: 'formulaire' | 'fiche';
  nouvelle: boolean;
  objetCentral: string;
  onQuitter: () => void;
}

export function BarreContextuelleModule({ vue, nouvelle, objetCentral, onQuitter }: Proprietes) {
  const titre = vue === 'fiche' ? 'Fiche · ' : nouvelle ? 'Nouveau · ' : 'Modifier · ';
  return (
    <div className="zorvel-ctx-bar zorvel-mod-ctx-bar zorvel-no-print" data-testid="barre-contextuelle-module">
      <button type="button" className="zorvel-ctx-back" data-testid="btn-retour-vue-module" onClick={onQuitter}>
        {imageIcone('chevron-gauche', 18)}
        Retour
      </button>
      <h2 className="zorvel-ctx-title" title={objetCentral}>
        {titre}
        {objetCentral}
      </h2>
      <button type="button" className="zorvel-ctx-end" data-testid="btn-fermer-vue-module" onClick={onQuitter}>
        {vue === 'fiche' ? 'Fermer' : 'Annuler'}
      </button>
    </div>
  );
}
