// The record sheet: the record's heading, version and status, every field in order (short values
// two by row), then its actions.
import { useMemo, type ReactNode } from 'react';
import { imageIcone } from '../ui/icones';
import type { DefinitionModule } from '../modules/types';
import type { FicheListe } from './chargement';
import { elementsFiche } from './fiche-colonnes';
import { couleurStatut } from './statut';

interface Proprietes {
  config: DefinitionModule;
  fiche: FicheListe;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onSupprimer: () => void;
  onModifier: () => void;
  /** The document buttons after "Modifier": orientation, WhatsApp, printing and the A4 preview. */
  actionsDocuments?: ReactNode;
}

function Badge({ statut }: { statut: string }) {
  const couleur = couleurStatut(statut);
  return <span className={couleur ? `zorvel-badge ${couleur}` : 'zorvel-badge'}>{statut}</span>;
}

export function VueFiche({ config, fiche, devise, peutEcrire, peutSupprimer, onSupprimer, onModifier, actionsDocuments }: Proprietes) {
  const elements = useMemo(() => elementsFiche(config.champs, fiche, devise), [config.champs, fiche, devise]);
  const nom = String(fiche[config.colonnes[0]] ?? '').trim() || String(fiche.id ?? '').slice(0, 8);
  const cleStatut = config.champs.find((c) => c.type === 'statut')?.cle;
  const valeurStatut = cleStatut === undefined ? undefined : fiche[cleStatut];
  const statut = valeurStatut === undefined || valeurStatut === null ? '' : String(valeurStatut).trim();
  const version = fiche.version_enregistrement ?? '';

  return (
    <div className="zorvel-card" data-testid={`fiche-${config.id}`}>
      <div className="zorvel-fiche-tete">
        <div>
          <h3>
            Fiche {config.objetCentral} — {nom}
          </h3>
          <p className="zorvel-fiche-version">Version {String(version)}</p>
        </div>
        {statut !== '' && <Badge statut={statut} />}
      </div>
      <dl className="zorvel-fiche-grid">
        {elements.map((e) => (
          <div key={e.cle} className="zorvel-fiche-item" data-fiche-col={e.colonne}>
            <dt>{e.terme}</dt>
            <dd>{e.estStatut && e.texte !== '—' ? <Badge statut={e.texte} /> : e.texte}</dd>
          </div>
        ))}
      </dl>
      <div className="zorvel-form-actions zorvel-no-print">
        {peutSupprimer && (
          <button type="button" className="zorvel-btn destructif" data-testid={`supprimer-fiche-${config.id}`} onClick={onSupprimer}>
            {imageIcone('corbeille', 18)}
            Supprimer
          </button>
        )}
        {peutEcrire && (
          <button type="button" className="zorvel-btn" data-testid={`modifier-fiche-${config.id}`} onClick={onModifier}>
            {imageIcone('crayon', 18)}
            Modifier
          </button>
        )}
        {actionsDocuments}
      </div>
    </div>
  );
}
