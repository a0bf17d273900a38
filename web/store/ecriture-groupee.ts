// The write half of a record write: its writes leave in one go with the commit. Apart from base.ts so
// that it loads with the record writers, not with the start-up script.
import Dexie, { RangeSet } from 'dexie';
import { baseLocale } from './base';

/** One write of a read-then-write transaction. */
export type Ecriture =
  | { table: string; put: object }
  | { table: string; add: object }
  | { table: string; supprimer: string | number };

/**
 * Issues the write half of the current read-write transaction. Where it can, the writes leave in one
 * go with the commit, on the native transaction under Dexie's: the commit then goes with them instead
 * of after their answers come back, one round trip to the database less; the answer is then true and
 * the caller announces the writes with `annoncerEcritures` once the transaction is done, since they
 * bypass Dexie's change tracking. Inside a caller's transaction, which may still have work to do, or
 * where the engine cannot commit early, the writes go through Dexie and are awaited (answer false).
 *
 * A native request throws at once when a key or value cannot be stored, so that failure undoes
 * everything through Dexie as any other. A request that fails later must undo the whole transaction
 * too: Dexie's handler would mark its error as handled, so the error is stopped at the transaction
 * before reaching it, and the engine aborts every write of the transaction.
 */
export async function ecrireEtValider(ecritures: readonly Ecriture[]): Promise<boolean> {
  const t = Dexie.currentTransaction;
  const idb = t?.idbtrans;
  if (!t || t.parent || !idb || t.mode !== 'readwrite' || typeof idb.commit !== 'function') {
    await Promise.all(
      ecritures.map((e) => {
        const table = baseLocale.table(e.table);
        if ('supprimer' in e) return table.delete(e.supprimer);
        return 'add' in e ? table.add(e.add) : table.put(e.put);
      }),
    );
    return false;
  }
  idb.addEventListener('error', (e) => e.stopPropagation(), { capture: true });
  for (const e of ecritures) {
    const magasin = idb.objectStore(e.table);
    if ('supprimer' in e) magasin.delete(e.supprimer);
    else if ('add' in e) magasin.add(e.add);
    else magasin.put(e.put);
  }
  idb.commit();
  return true;
}

/**
 * Tells Dexie's listeners (the local network's snapshot, other tabs) which rows committed writes
 * changed, as Dexie does after the writes it makes itself: the keys written and every index of their
 * tables, whose old values are not tracked here.
 */
export function annoncerEcritures(ecritures: readonly Ecriture[]): void {
  const parties: Record<string, RangeSet> = {};
  for (const e of ecritures) {
    const { primKey, indexes } = baseLocale.table(e.table).schema;
    const cle = 'supprimer' in e ? e.supprimer : ('add' in e ? e.add : e.put)[primKey.keyPath as keyof object];
    const prefixe = `idb://${baseLocale.name}/${e.table}/`;
    (parties[prefixe] ??= new RangeSet()).addKey(cle as string);
    for (const index of indexes) parties[prefixe + index.name] ??= new RangeSet(-Infinity, [[]]);
  }
  Dexie.on('storagemutated').fire(parties);
}
