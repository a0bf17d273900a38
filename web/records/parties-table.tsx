// What the wide and the phone table share: the tick boxes, the sortable titles and the row keys.
import { useMemo, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import type { DefinitionModule } from '../modules/types';
import type { FicheListe } from './chargement';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import type { SensTri } from './filtre-tri';
import { valeurPremiereColonne } from './reference';
import { toutEstSelectionne, type Selection } from './selection';
import { useLignesProgressives } from './tranches';

export interface ProprietesTable {
  config: DefinitionModule;
  etat: EtatEcranModule;
  affichees: readonly FicheListe[];
  devise: string;
  /** Window scroll the first rows must cover. */
  defilement: number;
  dispatch: (action: ActionEcran) => void;
  /** Makes a heading or a cell the alignment target (the wide table's clicks). */
  onCibler?: (ligneId: string, colCle: string, estEntete: boolean, rang: number) => void;
  /** What a row's buttons do; stable, so that rows are not drawn again for nothing. */
  actions: ActionsLigne;
  peutEcrire: boolean;
}

export interface ActionsLigne {
  ouvrir: (fiche: FicheListe) => void;
  modifier: (fiche: FicheListe) => void;
  /** Opens the row's phone action sheet, or closes it when it is this row's. */
  basculerMenu: (id: string) => void;
}

/** What every row of either table gets. */
export interface ProprietesLigneBase {
  fiche: FicheListe;
  id: string;
  selectionnee: boolean;
  libelleCase: string;
  devise: string;
  onCocher: (id: string) => void;
  actions: ActionsLigne;
  peutEcrire: boolean;
  /** This row's action sheet is open. */
  menuOuvert: boolean;
}

export const classes = (...noms: (string | false | null | undefined)[]) => noms.filter(Boolean).join(' ') || undefined;

/**
 * The rows to draw now (the list arrives in slices), each with its key and what every row gets; one
 * stable tick handler serves them all, so an unchanged row is not drawn again.
 */
export function useLignes(p: ProprietesTable): { cle: string; base: ProprietesLigneBase }[] {
  const { config, etat, affichees, devise, defilement, dispatch, actions, peutEcrire } = p;
  const nombre = useLignesProgressives(affichees, defilement);
  const ensemble = useMemo(() => new Set(etat.selection), [etat.selection]);
  const onCocher = useMemo(() => (id: string) => dispatch({ type: 'cocher', id }), [dispatch]);
  return affichees.slice(0, nombre).map((fiche, position) => {
    const id = idLigne(fiche);
    return {
      cle: id || `#${position}`,
      base: {
        fiche,
        id,
        selectionnee: ensemble.has(id),
        libelleCase: libelleCaseLigne(config, fiche),
        devise,
        onCocher,
        actions,
        peutEcrire,
        menuOuvert: etat.menuLigne !== null && etat.menuLigne === id,
      },
    };
  });
}

/** The id a row ticks and is keyed by; a row without one (a damaged copy) is keyed by its place. */
const idLigne = (fiche: FicheListe): string => String(fiche.id ?? '');
const libelleCaseLigne = (config: DefinitionModule, fiche: FicheListe) =>
  `Sélectionner ${valeurPremiereColonne(config, fiche)}`;

export function CaseToutSelectionner(p: {
  selection: Selection;
  affichees: readonly FicheListe[];
  dispatch: (action: ActionEcran) => void;
}) {
  return (
    <th className="zorvel-col-chk" role="columnheader">
      <input
        type="checkbox"
        aria-label="Tout sélectionner"
        checked={toutEstSelectionne(p.selection, p.affichees)}
        onChange={() => p.dispatch({ type: 'toutCocher', affichees: p.affichees })}
      />
    </th>
  );
}

export function CaseLigne(p: { id: string; libelle: string; cochee: boolean; onCocher: (id: string) => void }) {
  return (
    <td className="zorvel-col-chk" role="cell">
      <input type="checkbox" aria-label={p.libelle} checked={p.cochee} onChange={() => p.onCocher(p.id)} />
    </td>
  );
}

/**
 * A column title that sorts on click, and from the keyboard with Enter or Space. `marques` are the
 * texts added after the title of the sorted column, ascending then descending. `onTrier` gets the
 * click's count (2 for the second click of a double click; none from the keyboard).
 */
export function TitreTriable(p: {
  trie: boolean;
  sens: SensTri;
  marques: readonly [string, string];
  onTrier: (clics?: number) => void;
  onDoubleClick?: () => void;
  /** `data-` attributes of the title cell (its effective alignment in the wide table). */
  donnees?: Record<`data-${string}`, string>;
  className?: string;
  style?: CSSProperties;
  title?: string;
  children: ReactNode;
}) {
  const auClavier = (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      p.onTrier();
    }
  };
  return (
    <th
      scope="col"
      role="columnheader"
      tabIndex={0}
      aria-sort={p.trie ? (p.sens === 'asc' ? 'ascending' : 'descending') : undefined}
      className={p.className}
      style={p.style}
      title={p.title}
      onClick={(e) => p.onTrier(e.detail)}
      onDoubleClick={p.onDoubleClick}
      onKeyDown={auClavier}
      {...p.donnees}
    >
      {p.children}
      {p.trie && <MarqueTri marque={p.marques[p.sens === 'asc' ? 0 : 1]} />}
    </th>
  );
}

/** The sort mark, kept whole: "[Z-A]" must not break at its hyphen. The blank before it may. */
function MarqueTri({ marque }: { marque: string }) {
  const texte = marque.trimStart();
  return (
    <>
      {texte.length < marque.length && ' '}
      <span className="zorvel-marque-tri">{texte}</span>
    </>
  );
}

/**
 * A text cell's content, wrapped and cut to a few lines by the style sheet so that one long value
 * cannot stretch the list (the record sheet, the documents and the CSV keep the whole text); a
 * date or a reference (`insecable`) stays whole on one line instead, after its tag if it has one.
 */
export function TexteLimite(p: { texte: string; insecable: boolean; tag?: ReactNode; tagApres?: ReactNode }) {
  if (p.insecable) {
    return (
      <>
        {p.tag}
        <span className="zorvel-cellule-insecable">{p.texte}</span>
        {p.tagApres}
      </>
    );
  }
  return (
    <span className="zorvel-cellule-texte">
      {p.tag}
      {p.texte}
      {p.tagApres}
    </span>
  );
}
