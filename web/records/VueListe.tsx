// The list view: key figures, search and filter, then the records in the wide or the phone table.
import { useMemo, useRef, type ReactNode } from 'react';
import { imageIcone } from '../ui/icones';
import type { DefinitionModule } from '../modules/types';
import type { ChoixAlignement, PorteeAlignement } from './alignement';
import { BarreAlignement } from './BarreAlignement';
import type { FicheListe } from './chargement';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import { TOUS_STATUTS } from './filtre-tri';
import { valeursIndicateurs } from './resume-liste';
import { TableLarge } from './TableLarge';
import { TableMobile } from './TableMobile';
import type { ActionsLigne } from './parties-table';

interface Proprietes {
  config: DefinitionModule;
  etat: EtatEcranModule;
  affichees: readonly FicheListe[];
  devise: string;
  telephone: boolean;
  dispatch: (action: ActionEcran) => void;
  actions: ActionsLigne;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onNouvelle: () => void;
  onSupprimerSelection: () => void;
  /** The selection's document buttons, after "Supprimer (n)": its preview and its printing. */
  actionsSelection?: ReactNode;
  alignement: {
    cibler: (ligneId: string, colCle: string, estEntete: boolean, rang: number) => void;
    appliquerAlignement: (choix: ChoixAlignement) => void;
    reinitialiserAlignements: () => void;
  };
}

export function VueListe(p: Proprietes) {
  const { config, etat, affichees, devise, dispatch } = p;
  const indicateurs = useMemo(() => valeursIndicateurs(config, affichees, devise), [config, affichees, devise]);
  const statuts = useMemo(() => config.champs.find((c) => c.type === 'statut')?.options ?? [], [config.champs]);
  const champRecherche = useRef<HTMLInputElement>(null);
  // The card and its button go with the filters: the keyboard goes to the search field, now empty,
  // and the live region says what the list shows again.
  const effacerFiltres = () => {
    dispatch({ type: 'effacerFiltres' });
    champRecherche.current?.focus();
  };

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
          ref={champRecherche}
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
        {p.peutEcrire && (
          <button
            type="button"
            className="zorvel-btn zorvel-btn-add"
            data-testid={`ajouter-${config.id}`}
            aria-label={`Ajouter ${config.objetCentral}`}
            onClick={p.onNouvelle}
          >
            {imageIcone('ajouter', 22)}
          </button>
        )}
      </div>

      {etat.selection.length > 0 && (
        <div className="zorvel-selection-bar zorvel-no-print">
          {p.peutSupprimer && (
            <button type="button" className="zorvel-btn destructif" onClick={p.onSupprimerSelection}>
              {imageIcone('corbeille', 18)}
              Supprimer ({etat.selection.length})
            </button>
          )}
          {p.actionsSelection}
        </div>
      )}

      <Contenu {...p} onEffacerFiltres={effacerFiltres} />
    </>
  );
}

function Contenu(p: ProprietesContenu) {
  const { config, etat, dispatch, alignement } = p;
  // The toolbar shows whenever the mode is on, over an empty search too: without a target only the
  // margins act, and the density they set is the module's.
  const barre = etat.modeAlignement && (
    <BarreAlignement
      config={config}
      alignements={etat.alignements}
      cible={etat.cibleAlignement}
      portee={etat.porteeAlignement}
      onPortee={(portee: PorteeAlignement) => dispatch({ type: 'porteeAlignement', portee })}
      onChoix={alignement.appliquerAlignement}
      onReinitialiser={alignement.reinitialiserAlignements}
    />
  );
  // A reload keeps the rows in place; the loading card only stands in for rows not read yet.
  if (etat.chargement && etat.fiches.length === 0) {
    return <div className="zorvel-card">Chargement des données locales...</div>;
  }
  return (
    <>
      {barre}
      <Lignes {...p} />
    </>
  );
}

type ProprietesContenu = Proprietes & { onEffacerFiltres: () => void };

function Lignes({
  config,
  etat,
  affichees,
  devise,
  telephone,
  dispatch,
  actions,
  peutEcrire,
  onNouvelle,
  alignement,
  onEffacerFiltres,
}: ProprietesContenu) {
  if (affichees.length === 0) {
    // After a failed read the information card says so: an empty table is not claimed.
    if (etat.echecLecture && etat.fiches.length === 0) return null;
    if (etat.fiches.length === 0) {
      return (
        <div className="zorvel-card">
          <p>Aucun élément enregistré dans {config.nom}.</p>
          {peutEcrire && (
            <button type="button" className="zorvel-btn primaire" onClick={onNouvelle}>
              {imageIcone('ajouter', 18)}
              Créer le premier élément
            </button>
          )}
        </div>
      );
    }
    return (
      <div className="zorvel-card">
        <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
        <button type="button" className="zorvel-btn" onClick={onEffacerFiltres}>
          Effacer les filtres
        </button>
      </div>
    );
  }
  // Rows enough to hold the window where it is, or where it is about to scroll back to.
  const defilement = etat.defilementARestaurer ? etat.scrollY : window.scrollY;
  const tableau = { config, etat, affichees, devise, defilement, dispatch, actions, peutEcrire, onCibler: alignement.cibler };
  if (telephone && !etat.modeAlignement) return <TableMobile {...tableau} />;
  return <TableLarge {...tableau} />;
}
