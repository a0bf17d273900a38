// What the wide and the phone table share: the tick boxes, the sortable titles and the row keys.
import { useMemo, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import type { DefinitionModule } from '../types';
import type { FicheListe } from './chargement';
import type { ActionEcran } from './etat-ecran';
import type { SensTri } from './filtre-tri';
import { valeurPremiereColonne } from './reference';
import { toutEstSelectionne, type Selection } from './selection';

export const classes = (...noms: (string | false | null | undefined)[]) => noms.filter(Boolean).join(' ') || undefined;

/** The selection as a set, and one stable tick handler for every row. */
export function useCoches(selection: Selection, dispatch: (action: ActionEcran) => void) {
  const ensemble = useMemo(() => new Set(selection), [selection]);
  const onCocher = useMemo(() => (id: string) => dispatch({ type: 'cocher', id }), [dispatch]);
  return { ensemble, onCocher };
}

/** The id a row ticks and is keyed by; a row without one (a damaged copy) is keyed by its place. */
export const idLigne = (fiche: FicheListe): string => String(fiche.id ?? '');
export const cleLigne = (fiche: FicheListe, position: number): string => idLigne(fiche) || `#${position}`;
export const libelleCaseLigne = (config: DefinitionModule, fiche: FicheListe) =>
  `Sélectionner ${valeurPremiereColonne(config, fiche)}`;

export function CaseToutSelectionner(p: {
  selection: Selection;
  affichees: readonly FicheListe[];
  dispatch: (action: ActionEcran) => void;
  style?: CSSProperties;
}) {
  return (
    <th className="zorvel-col-chk" style={p.style}>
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
    <td className="zorvel-col-chk">
      <input type="checkbox" aria-label={p.libelle} checked={p.cochee} onChange={() => p.onCocher(p.id)} />
    </td>
  );
}

/**
 * A column title that sorts on click, and from the keyboard with Enter or Space. `marques` are the
 * texts added after the title of the sorted column, ascending then descending.
 */
export function TitreTriable(p: {
  trie: boolean;
  sens: SensTri;
  marques: readonly [string, string];
  onTrier: () => void;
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
      tabIndex={0}
      aria-sort={p.trie ? (p.sens === 'asc' ? 'ascending' : 'descending') : undefined}
      className={p.className}
      style={p.style}
      title={p.title}
      onClick={p.onTrier}
      onKeyDown={auClavier}
    >
      {p.children}
      {p.trie ? p.marques[p.sens === 'asc' ? 0 : 1] : ''}
    </th>
  );
}
