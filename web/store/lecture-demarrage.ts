// What the root component reads from the owner's database when the application starts, and the
// per-module record counts of the home screen.
import { baseLocale, type LigneLibre } from './base';

export interface DonneesDemarrage {
  comptes: LigneLibre[];
  /** The value of the settings row "structure", as stored (any type: the reader checks it). */
  structureStockee: unknown;
  /** The stored list of team invitations, or null when the row is missing or not a list. */
  invitations: unknown[] | null;
}

/** Accounts, settings and invitations, read in one read-only transaction. */
export function lireDonneesDemarrage(): Promise<DonneesDemarrage> {
  return baseLocale.transaction('r', [baseLocale.comptes, baseLocale.parametres, baseLocale.meta], async () => {
    const [comptes, structure, invitations] = await Promise.all([
      baseLocale.comptes.toArray(),
      baseLocale.parametres.get('structure'),
      baseLocale.meta.get('invitations_equipe'),
    ]);
    return {
      comptes,
      structureStockee: structure?.valeur,
      invitations: Array.isArray(invitations?.valeur) ? (invitations.valeur as unknown[]) : null,
    };
  });
}

/**
 * The number of records of each table given, training records left out (samples count). A table's
 * rows are counted by a cursor, never read into one array: `est_formation` is a boolean, which an
 * index cannot hold.
 */
export function compterFichesHorsFormation(tables: readonly string[]): Promise<number[]> {
  const modules = tables.map((nom) => baseLocale.tableModule(nom));
  return baseLocale.transaction('r', modules, () =>
    Promise.all(modules.map((t) => t.filter((f) => f.est_formation !== true).count())),
  );
}
