// The ticked records of the list. The selection is a list of ids and outlives the search and the
// filter, so it may hold records that the list no longer shows.
import type { ValeursFiche } from '../modules/types';

export type Selection = readonly string[];

const idFiche = (fiche: ValeursFiche): string => String(fiche.id ?? '');

export function basculerIdSelection(selection: Selection, id: string): Selection {
  return selection.includes(id) ? selection.filter((x) => x !== id) : [...selection, id];
}

/**
 * "Tout sélectionner" is ticked when every shown record is selected. Counting would be wrong: two
 * ids selected under another filter would tick it over two unticked rows.
 */
export function toutEstSelectionne(selection: Selection, affichees: readonly ValeursFiche[]): boolean {
  if (affichees.length === 0) return false;
  const choisis = new Set(selection);
  return affichees.every((f) => choisis.has(idFiche(f)));
}

/** Using "Tout sélectionner": empties the selection when ticked, else selects every shown record. */
export function basculerToutSelectionner(selection: Selection, affichees: readonly ValeursFiche[]): Selection {
  return toutEstSelectionne(selection, affichees) ? [] : affichees.map(idFiche);
}

/** The selection without the given ids (records just deleted). */
export function retirerDeSelection(selection: Selection, ids: readonly string[]): Selection {
  const retires = new Set(ids);
  return selection.filter((id) => !retires.has(id));
}
