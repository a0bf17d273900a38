// Reading one module table whole, for the record screen's list.
import { baseLocale } from './base';
import type { FicheStockee } from './types';

/**
 * Every row of a module table that belongs to the mode asked for: training rows in training mode,
 * the others otherwise. A row is a training row only when its flag is exactly true, as the counts of
 * the home screen take it. The flag is a boolean, which IndexedDB cannot index, so the table is read
 * whole. A name outside the module tables rejects.
 */
export async function lireFichesModule(nomTable: string, formation: boolean): Promise<FicheStockee[]> {
  const lignes = await baseLocale.tableModule(nomTable).toArray();
  return lignes.filter((l) => (l.est_formation === true) === formation);
}
