// Head of the list: the module's name, the count line and the tools (a drawer on phones).
import type { ChangeEvent } from 'react';
import { SelecteurOrientation } from '../documents/SelecteurOrientation';
import type { Orientation, PreferencesAlignement } from '../documents/preferences';
import { imageIcone } from '../ui/icones';
import type { DefinitionModule } from '../modules/types';
import { libelleBoutonAlignement } from './alignement';
import type { FicheListe } from './chargement';
import type { ActionEcran } from './etat-ecran';
import { classes } from './parties-table';
import { ligneComptage } from './resume-liste';

/** The document actions the tools reach. */
interface OutilsListe {
  ouvrirApercuListe: () => void;
  ouvrirFicheVierge: () => void;
  exporterCsv: () => void;
  importerCsv: (fichier: File | null | undefined) => void;
  changerOrientation: (type: 'liste', orientation: Orientation) => void;
  basculerModeAlignement: () => void;
}

interface Proprietes {
  config: DefinitionModule;
  affichees: readonly FicheListe[];
  peutEcrire: boolean;
  outilsOuverts: boolean;
  orientationListe: Orientation;
  alignements: PreferencesAlignement;
  modeAlignement: boolean;
  outils: OutilsListe;
  dispatch: (action: ActionEcran) => void;
}

export function TeteListe(p: Proprietes) {
  const { config, affichees, peutEcrire, outilsOuverts, outils, dispatch } = p;
  const idTiroir = `outils-${config.id}`;
  const aucune = affichees.length === 0;
  const choisirFichier = (e: ChangeEvent<HTMLInputElement>) => {
    const fichier = e.target.files?.[0];
    // Emptied at once: the same file chosen again (after fixing it) must fire a change again.
    e.target.value = '';
    outils.importerCsv(fichier);
  };
  return (
    <div className="zorvel-mod-hdr">
      <div className="zorvel-mod-titre">
        <h2>{config.nom}</h2>
        <p className="zorvel-mod-compte">{ligneComptage(affichees, peutEcrire)}</p>
      </div>
      <div className="zorvel-mod-tools-wrap zorvel-no-print">
        <button
          type="button"
          className="zorvel-btn zorvel-phone-only"
          data-testid={`pdf-liste-mobile-${config.id}`}
          title="PDF / Imprimer la liste"
          disabled={aucune}
          onClick={outils.ouvrirApercuListe}
        >
          {imageIcone('imprimer')}
          PDF
        </button>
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
          {peutEcrire && (
            // The label is the control: Enter or Space on it opens the file chooser as a click does.
            <label
              className="zorvel-btn"
              data-testid={`csv-import-${config.id}`}
              tabIndex={0}
              role="button"
              onKeyDown={(e) => {
                if (e.key === 'Enter' || e.key === ' ') {
                  e.preventDefault();
                  e.currentTarget.querySelector('input')?.click();
                }
              }}
            >
              {imageIcone('importer')}
              Importer CSV
              <input type="file" accept=".csv,text/csv" hidden tabIndex={-1} onChange={choisirFichier} />
            </label>
          )}
          <button type="button" className="zorvel-btn" data-testid={`csv-export-${config.id}`} disabled={aucune} onClick={outils.exporterCsv}>
            {imageIcone('exporter')}
            CSV
          </button>
          <SelecteurOrientation
            valeur={p.orientationListe}
            typeDocument="liste"
            compact
            testIdPrefix="orientation-liste"
            onChange={(o) => outils.changerOrientation('liste', o)}
          />
          <button
            type="button"
            className={classes('zorvel-btn', p.modeAlignement && 'primaire')}
            data-testid={`alignement-cellules-${config.id}`}
            aria-pressed={p.modeAlignement}
            title="Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau"
            onClick={outils.basculerModeAlignement}
          >
            {libelleBoutonAlignement(p.alignements)}
          </button>
          <button
            type="button"
            className="zorvel-btn primaire"
            data-testid={`apercu-${config.id}`}
            disabled={aucune}
            onClick={outils.ouvrirApercuListe}
          >
            {imageIcone('apercu')}
            PDF / Imprimer la liste
          </button>
          <button type="button" className="zorvel-btn" data-testid={`fiche-vierge-${config.id}`} onClick={outils.ouvrirFicheVierge}>
            {imageIcone('document')}
            Fiche vierge papier
          </button>
        </div>
      </div>
    </div>
  );
}
