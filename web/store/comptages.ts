// Records per module for the home screen: from the host's tables on a collaborator's device, from
// the local database on the owner's. Training records never count; samples do.
import { catalogueModules } from '../modules/catalogue';
import { compterFichesHorsFormation } from './lecture-demarrage';

/** Module id → number of records. */
export type ComptagesModules = Readonly<Record<string, number>>;

/** Module table name → its rows, as a collaborator's device holds the host's copy. */
export type TablesSnapshot = Readonly<Record<string, readonly unknown[]>>;

const horsFormation = (ligne: unknown) =>
  !(typeof ligne === 'object' && ligne !== null && (ligne as { est_formation?: unknown }).est_formation === true);

/** For every module in menu order, the rows of its table in `tables` (a missing one counts as empty). */
export function compterFichesSnapshot(tables: TablesSnapshot): ComptagesModules {
  const comptages: Record<string, number> = {};
  for (const m of catalogueModules) {
    const lignes = Object.prototype.hasOwnProperty.call(tables, m.table) ? tables[m.table] : undefined;
    comptages[m.id] = Array.isArray(lignes) ? lignes.filter(horsFormation).length : 0;
  }
  return comptages;
}

/**
 * The five module tables of the host's answer, each a list (an empty one when absent or not a list);
 * tables of other names are dropped: a collaborator's device shows only the owner's business records.
 */
export function tablesModulesDuSnapshot(tables: Readonly<Record<string, unknown>>): TablesSnapshot {
  const resultat: Record<string, readonly unknown[]> = {};
  for (const m of catalogueModules) {
    const lignes = Object.prototype.hasOwnProperty.call(tables, m.table) ? tables[m.table] : undefined;
    resultat[m.table] = Array.isArray(lignes) ? [...lignes] : [];
  }
  return resultat;
}

/** The same counts from the owner's database. */
export async function compterFichesLocales(): Promise<ComptagesModules> {
  const nombres = await compterFichesHorsFormation(catalogueModules.map((m) => m.table));
  return Object.fromEntries(catalogueModules.map((m, i) => [m.id, nombres[i]]));
}
