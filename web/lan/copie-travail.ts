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

/**
 * A change the host acknowledged, as the working copy keeps it until a read of the host holds it.
 * A read that left before the acknowledgement and lands after it carries the host's data of its own
 * time, without the change: laid on such a read, the change stays shown, and the next edit of the
 * record is made from it rather than from the row it replaced.
 */
export interface ChangementAcquitte {
  /** The change as the host stored it (its row when the answer gave one). */
  op: MutationWifi;
  /** The host's revision once the change was applied; null when the answer gave none. */
  revision: number | null;
  /** The number of the last read started before the acknowledgement. */
  lecture: number;
}

/** A revision as the host states it: a whole number a page can hold, else unknown. */
export function lireRevision(valeur: unknown): number | null {
  return typeof valeur === 'number' && Number.isSafeInteger(valeur) && valeur >= 0 ? valeur : null;
}

/**
 * Whether the read numbered `lecture`, whose answer gives the host's `revision`, holds this change
 * (or something newer of its record): it started after the acknowledgement, so the host had applied
 * the change before answering it; or the host's revision had reached the change's, and the host
 * reads its data and its revision together. Either alone suffices: a host that lost its revision
 * (a state file gone) still counts as holding a change for every read that left after it.
 */
export function lectureContient(acquitte: ChangementAcquitte, lecture: number, revision: number | null): boolean {
  if (lecture > acquitte.lecture) return true;
  return revision !== null && acquitte.revision !== null && revision >= acquitte.revision;
}
