// The owner's local database, opened once when the script loads. Only web/store/ reaches Dexie;
// screens read and write through `baseLocale` and the writers beside it.
import Dexie, { type Table } from 'dexie';
import { identiteApplication } from '../identite';
import { catalogueModules } from '../modules/catalogue';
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

export const baseLocale = new BaseZorvel(nomBase(identiteApplication.identifiantPaquet), catalogueModules);

/**
 * Closes the database and opens it again. Once an opening has failed, every later read fails with
 * the same error until the database is opened anew: a retry goes through here. An opening that
 * never ended (a storage that neither answers nor fails) is cancelled first: a new opening would
 * otherwise wait behind it for ever.
 */
export async function rouvrirBaseLocale(): Promise<void> {
  baseLocale.close({ disableAutoOpen: true });
  // The cancelled opening unwinds in microtasks; the next task finds the database closed and idle.
  await new Promise((fin) => setTimeout(fin, 0));
  // Reads open the database again by themselves, as they did before the failure.
  baseLocale.close({ disableAutoOpen: false });
  await baseLocale.open();
}
