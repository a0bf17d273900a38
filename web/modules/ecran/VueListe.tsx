// The list view: key figures, search and filter, then the records in the wide or the phone table.
import { useMemo } from 'react';
import type { DefinitionModule } from '../types';
import type { FicheListe } from './chargement';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import { TOUS_STATUTS } from './filtre-tri';
import { valeursIndicateurs } from './resume-liste';
import { TableLarge } from './TableLarge';
import { TableMobile } from './TableMobile';

interface Proprietes {
  config: DefinitionModule;
  etat: EtatEcranModule;
  affichees: readonly FicheListe[];
  devise: string;
  telephone: boolean;
  dispatch: (action: ActionEcran) => void;
}

export function VueListe(p: Proprietes) {
  const { config, etat, affichees, devise, dispatch } = p;
  const indicateurs = useMemo(() => valeursIndicateurs(config, affichees, devise), [config, affichees, devise]);
  const statuts = useMemo(() => config.champs.find((c) => c.type === 'statut')?.options ?? [], [config.champs]);

  return (
    <>
      <div className="zorvel-kpi-grid">
        {indicateurs.map((i) => (
          <div key={i.libelle} className="zorvel-card">
            <div className="zorvel-kpi-label" title={i.libelle}>
              {i.libelle}
            </div>
            <div className="zorvel-kpi-value">{i.texte}</div>
          </div>
        ))}
      </div>

      <div className="zorvel-list-bar">
        <input
          type="search"
          className="zorvel-input"
          data-testid={`recherche-${config.id}`}
          aria-label={`Rechercher dans ${config.nom}`}
          placeholder="Rechercher…"
          value={etat.recherche}
          onChange={(e) => dispatch({ type: 'rechercher', recherche: e.target.value })}
        />
        <select
          className="zorvel-select"
          data-testid={`filtre-${config.id}`}
          aria-label="Filtrer par statut"
          value={etat.filtreStatut}
          onChange={(e) => dispatch({ type: 'filtrer', filtreStatut: e.target.value })}
        >
          <option value={TOUS_STATUTS}>Tous</option>
          {statuts.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
        {/* With the right to write: the "+" button of a new record. */}
      </div>

      {/* With a selection: deletion, the selection's document and its printing. */}

      <Contenu {...p} />
    </>
  );
}

function Contenu({ config, etat, affichees, devise, telephone, dispatch }: Proprietes) {
  // A reload keeps the rows in place; the loading card only stands in for rows not read yet.
  if (etat.chargement && etat.fiches.length === 0) {
    return <div className="zorvel-card">Chargement des données locales...</div>;
  }
  if (affichees.length === 0) {
    // After a failed read the information card says so: an empty table is not claimed.
    if (etat.echecLecture && etat.fiches.length === 0) return null;
    if (etat.fiches.length === 0) {
      return (
        <div className="zorvel-card">
          <p>Aucun élément enregistré dans {config.nom}.</p>
          {/* With the right to write: "Créer le premier élément". */}
        </div>
      );
    }
    return (
      <div className="zorvel-card">
        <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
        <button type="button" className="zorvel-btn" onClick={() => dispatch({ type: 'effacerFiltres' })}>
          Effacer les filtres
        </button>
      </div>
    );
  }
  // Rows enough to hold the window where it is, or where it is about to scroll back to.
  const defilement = etat.defilementARestaurer ? etat.scrollY : window.scrollY;
  const tableau = { config, etat, affichees, devise, defilement, dispatch };
  // The alignment toolbar stands here while the alignment mode is on.
  return telephone && !etat.modeAlignement ? <TableMobile {...tableau} /> : <TableLarge {...tableau} />;
}
