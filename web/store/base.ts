// The owner's local database, opened once when the script loads. Only web/store/ reaches Dexie;
// screens read and write through `baseLocale` and the writers beside it.
import Dexie, { RangeSet, type Table } from 'dexie';
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import type { DefinitionModule } from '../modules/types';
import { nomBase, schemaVersion1 } from './schema';
import type { EntreeJournal, FicheStockee, LigneCleValeur } from './types';

/** A row whose shape another module owns (accounts, training results). */
export type LigneLibre = { [cle: string]: unknown };

export class BaseZorvel extends Dexie {
  declare comptes: Table<LigneLibre, string>;
  declare parametres: Table<LigneCleValeur, string>;
  declare journal: Table<EntreeJournal, string>;
  declare meta: Table<LigneCleValeur, string>;
  declare formation: Table<LigneLibre, string>;
  readonly tablesModules: readonly string[];

  constructor(nom: string, modules: readonly Pick<DefinitionModule, 'table' | 'colonnes'>[]) {
    super(nom);
    this.version(1).stores(schemaVersion1(modules));
    this.tablesModules = Object.freeze(modules.map((m) => m.table));
  }

  /** True only for the name of one of the business module tables. */
  estTableModule(nom: unknown): nom is string {
    return typeof nom === 'string' && this.tablesModules.includes(nom);
  }

  /**
   * A module table by name. Names can come from a collaborator or a file, so anything outside the
   * catalogue — accounts, journal, meta rows included — is refused here, before any write.
   */
  tableModule(nom: string): Table<FicheStockee, string> {
    if (!this.estTableModule(nom)) {
      throw new Error(`Écriture refusée : « ${String(nom)} » n'est pas une table de module.`);
    }
    return this.table(nom);
  }
}

export const baseLocale = new BaseZorvel(nomBase(identiteApplication.identifiantPaquet), modulesMetier);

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

/**
 * Closes the database and opens it again. Once an opening has failed, every later read fails with
 * the same error until the database is opened anew: a retry goes through here.
 */
export async function rouvrirBaseLocale(): Promise<void> {
  baseLocale.close({ disableAutoOpen: false });
  await baseLocale.open();
}
