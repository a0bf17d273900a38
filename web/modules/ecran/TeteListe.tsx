// Head of the list: the module's name, the count line and the tools (a drawer on phones).
import type { DefinitionModule } from '../types';
import type { FicheListe } from './chargement';
import type { ActionEcran } from './etat-ecran';
import { imageIcone } from '../../shell/icones';
import { ligneComptage } from './resume-liste';

interface Proprietes {
  config: DefinitionModule;
  affichees: readonly FicheListe[];
  peutEcrire: boolean;
  outilsOuverts: boolean;
  dispatch: (action: ActionEcran) => void;
}

export function TeteListe({ config, affichees, peutEcrire, outilsOuverts, dispatch }: Proprietes) {
  const idTiroir = `outils-${config.id}`;
  return (
    <div className="zorvel-mod-hdr">
      <div className="zorvel-mod-titre">
        <h2>{config.nom}</h2>
        <p className="zorvel-mod-compte">{ligneComptage(affichees, peutEcrire)}</p>
      </div>
      <div className="zorvel-mod-tools-wrap zorvel-no-print">
        {/* The phone "PDF" button of the list document comes first here. */}
        <button
          type="button"
          className={`zorvel-btn zorvel-mod-tools-toggle${outilsOuverts ? ' primaire' : ''}`}
          data-testid="btn-outils-mobile"
          aria-expanded={outilsOuverts}
          aria-controls={idTiroir}
          onClick={() => dispatch({ type: 'basculerOutils' })}
        >
          {imageIcone('parametres')}
          Outils {outilsOuverts ? '▴' : '▾'}
        </button>
        <div id={idTiroir} className={`zorvel-mod-tools-drawer${outilsOuverts ? ' ouvert' : ''}`}>
          {/* CSV import and export, the orientation chooser, "Alignement", the list preview and the
              blank form, in this order. */}
        </div>
      </div>
    </div>
  );
}
