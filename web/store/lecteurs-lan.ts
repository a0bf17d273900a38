// Reads and writes of the owner's database for the LAN host: the data a snapshot carries, read in one
// transaction so that collaborators never see half of an owner's change, and the two read-modify-write
// steps through which the host's account and invitation changes come back. The owner's team actions
// read and change the invitation list through the same functions.
import Dexie, { type ObservabilitySet } from 'dexie';
import { estObjet } from '../valeurs';
import { baseLocale, type LigneLibre } from './base';
import { lireTombstones } from './tombstones';
import type { FicheStockee, Tombstone } from './types';

export const CLE_INVITATIONS_EQUIPE = 'invitations_equipe';
export const CLE_STRUCTURE = 'structure';

interface DonneesSnapshot {
  /** The stored settings row's value when it is an object, else null. */
  structureStockee: Record<string, unknown> | null;
  comptes: LigneLibre[];
  /** The stored invitation list when it is a list, else null. */
  invitationsStockees: unknown[] | null;
  /** Module table name → its rows without training records, for the tables asked. */
  tables: Record<string, FicheStockee[]>;
  tombstones: Tombstone[];
}

/**
 * What a snapshot carries, read in one read-only transaction: the accounts, settings, invitations and
 * tombstones, and the rows of the module tables `tablesModules` (those whose text must be built again).
 */
export function lireDonneesSnapshot(tablesModules: readonly string[]): Promise<DonneesSnapshot> {
  const tables = tablesModules.map((nom) => baseLocale.tableModule(nom));
  return baseLocale.transaction(
    'r',
    [baseLocale.comptes, baseLocale.parametres, baseLocale.meta, ...tables],
    async () => {
      const [structure, comptes, invitations, tombstones, lignes] = await Promise.all([
        baseLocale.parametres.get(CLE_STRUCTURE),
        baseLocale.comptes.toArray(),
        baseLocale.meta.get(CLE_INVITATIONS_EQUIPE),
        lireTombstones(),
        Promise.all(tables.map((t) => t.toArray())),
      ]);
      const parTable: Record<string, FicheStockee[]> = {};
      tablesModules.forEach((nom, i) => {
        // `est_formation` is not an index key (booleans are not valid keys), so it is filtered here.
        parTable[nom] = lignes[i].filter((f) => f.est_formation !== true);
      });
      return {
        structureStockee: estObjet(structure?.valeur) ? structure.valeur : null,
        comptes,
        invitationsStockees: Array.isArray(invitations?.valeur) ? (invitations.valeur as unknown[]) : null,
        tables: parTable,
        tombstones,
      };
    },
  );
}

/**
 * Applies `calcul` to the stored accounts inside one read-write transaction and stores the rows it
 * returns (changed rows only); answers every account as stored afterwards.
 */
export function modifierComptes(calcul: (comptes: readonly LigneLibre[]) => LigneLibre[]): Promise<LigneLibre[]> {
  return baseLocale.transaction('rw', baseLocale.comptes, async () => {
    const modifies = calcul(await baseLocale.comptes.toArray());
    if (modifies.length > 0) await baseLocale.comptes.bulkPut(modifies);
    return baseLocale.comptes.toArray();
  });
}

/** The stored invitation list, null when it is not a list. */
export async function lireInvitationsStockees(): Promise<unknown[] | null> {
  const ligne = await baseLocale.meta.get(CLE_INVITATIONS_EQUIPE);
  return Array.isArray(ligne?.valeur) ? (ligne.valeur as unknown[]) : null;
}

/**
 * Replaces the stored invitation list by `calcul`(the stored list, null when it is not a list)
 * inside one read-write transaction, so that a list stored meanwhile is never overwritten blind.
 */
export function modifierInvitationsStockees(calcul: (stockee: unknown[] | null) => unknown[]): Promise<unknown[]> {
  return baseLocale.transaction('rw', baseLocale.meta, async () => {
    const ligne = await baseLocale.meta.get(CLE_INVITATIONS_EQUIPE);
    const liste = calcul(Array.isArray(ligne?.valeur) ? (ligne.valeur as unknown[]) : null);
    await baseLocale.meta.put({ cle: CLE_INVITATIONS_EQUIPE, valeur: liste });
    return liste;
  });
}

/** Tables whose rows a snapshot never carries. */
const TABLES_HORS_SNAPSHOT: ReadonlySet<string> = new Set(['journal', 'formation']);

/**
 * Calls `rappel` after every committed write (from this page or another of the same origin) to a
 * table the snapshot reads, with the module tables it touched (none for the accounts, settings or
 * meta rows), or 'toutes' when the store cannot say which (a page coming back from the back-forward
 * cache). Answers the function that stops listening.
 */
export function suivreModificationsSnapshot(rappel: (tables: readonly string[] | 'toutes') => void): () => void {
  const prefixe = `idb://${baseLocale.name}/`;
  const ecouteur = (parties: ObservabilitySet) => {
    const tables = new Set<string>();
    let touchee = false;
    for (const partie of Object.keys(parties)) {
      // Parts name "idb://<base>/<table>/<index>"; any other key stands for every table.
      if (!partie.startsWith('idb://')) return rappel('toutes');
      if (!partie.startsWith(prefixe)) continue;
      const table = partie.slice(prefixe.length).split('/')[0];
      if (TABLES_HORS_SNAPSHOT.has(table)) continue;
      touchee = true;
      if (baseLocale.estTableModule(table)) tables.add(table);
    }
    if (touchee) rappel([...tables]);
  };
  Dexie.on('storagemutated', ecouteur);
  return () => Dexie.on.storagemutated.unsubscribe(ecouteur);
}
