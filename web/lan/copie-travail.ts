// The collaborator's working copy: the host's module tables with the device's queued changes laid
// on top, so that what the user typed offline shows at once. Pure functions; nothing is stored.
import { tablesModulesDuSnapshot, type TablesSnapshot } from '../store/comptages';
import { lireIdExterne } from '../store/externe';
import type { MutationWifi } from './file-hors-ligne';
import { estObjet } from '../valeurs';

/** Module table name → its rows. */
export type TablesTravail = TablesSnapshot;

/** Whether a row is the record of this id (5 and "5" are one record). */
const aPourId = (ligne: unknown, id: string) => estObjet(ligne) && lireIdExterne(ligne.id) === id;

/**
 * Applies one operation to a set of tables and answers the new set; the given one is left as it
 * was. An upsert replaces the row of its record's id, or puts the record first when there is none;
 * a delete removes every row of its id; a table missing from the set counts as empty. Applying the
 * same operation twice gives what applying it once gives.
 */
export function appliquerOperation(tables: TablesTravail, op: MutationWifi): TablesTravail {
  const lignes = Object.prototype.hasOwnProperty.call(tables, op.table) ? tables[op.table] : [];
  if (op.type === 'upsert' && op.record !== undefined) {
    const id = lireIdExterne(op.record.id);
    if (id === null) return tables;
    const record = op.record;
    const present = lignes.some((l) => aPourId(l, id));
    const nouvelles = present ? lignes.map((l) => (aPourId(l, id) ? record : l)) : [record, ...lignes];
    return { ...tables, [op.table]: nouvelles };
  }
  if (op.type === 'delete' && op.id !== undefined) {
    const id = op.id;
    return { ...tables, [op.table]: lignes.filter((l) => !aPourId(l, id)) };
  }
  return tables;
}

/** Applies the operations one after the other, oldest first. */
export function appliquerFile(tables: TablesTravail, file: readonly MutationWifi[]): TablesTravail {
  return file.reduce(appliquerOperation, tables);
}

/**
 * The working copy: the host's five module tables with the queued operations of those tables
 * applied, oldest first.
 */
export function copieDeTravail(tablesHote: unknown, file: readonly MutationWifi[]): TablesTravail {
  const tables = tablesModulesDuSnapshot(estObjet(tablesHote) ? tablesHote : {});
  return appliquerFile(tables, file.filter((op) => Object.prototype.hasOwnProperty.call(tables, op.table)));
}
