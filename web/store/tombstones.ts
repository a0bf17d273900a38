// Deletion marks kept so that other devices can repeat a deletion: at most one per (table, id), in
// the order each pair first appeared, the last 2,000 only.
import { baseLocale } from './base';
import { cleNumeriqueHeritee } from './externe';
import { journaliser } from './journal';
import type { Tombstone } from './types';

export const CLE_TOMBSTONES = 'tombstones_sync';
export const MAX_TOMBSTONES = 2000;

export const cleTombstone = (t: Pick<Tombstone, 'table' | 'id'>): string => `${t.table}|${t.id}`;

/** The stored list when it is one, else null (a malformed value is not ours to reinterpret). */
export async function lireListeStockee(): Promise<Tombstone[] | null> {
  const ligne = await baseLocale.meta.get(CLE_TOMBSTONES);
  return Array.isArray(ligne?.valeur) ? (ligne.valeur as Tombstone[]) : null;
}

export async function lireTombstones(): Promise<Tombstone[]> {
  return (await lireListeStockee()) ?? [];
}

/**
 * A tombstone from a peer or a package as plain text fields; anything that is not an object is
 * dropped rather than stored as the key "undefined|undefined".
 */
function normaliser(t: unknown): Tombstone | null {
  if (typeof t !== 'object' || t === null) return null;
  const o = t as Record<string, unknown>;
  const texte = (v: unknown) => (v === undefined || v === null ? '' : String(v));
  const n: Tombstone = { table: texte(o.table), id: texte(o.id), deleted_at: texte(o.deleted_at), deleted_by: texte(o.deleted_by) };
  if (typeof o.op_uuid === 'string' && o.op_uuid !== '') n.op_uuid = o.op_uuid;
  return n;
}

/**
 * Pure merge: the incoming marks are set over the stored ones by pair key. A pair already present
 * keeps its place and takes the new content; new pairs go to the end; the oldest beyond 2,000 drop.
 */
export function fusionnerListes(stockee: readonly unknown[], entrantes: readonly unknown[]): Tombstone[] {
  const parCle = new Map<string, Tombstone>();
  for (const t of [...stockee, ...entrantes]) {
    const n = normaliser(t);
    if (n) parCle.set(cleTombstone(n), n);
  }
  return [...parCle.values()].slice(-MAX_TOMBSTONES);
}

/** Merges a list into the stored one and stores the result (one read-modify-write transaction). */
export function fusionnerTombstones(entrantes: readonly unknown[]): Promise<Tombstone[]> {
  return baseLocale.transaction('rw', baseLocale.meta, async () => {
    const liste = fusionnerListes((await lireListeStockee()) ?? [], entrantes);
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: liste });
    return liste;
  });
}

/**
 * Repeats deletions received from another device. Only the module tables are touched: a mark naming
 * `comptes` or `journal` must not delete an account or break the chain. Every mark is still merged,
 * so it travels on.
 */
export async function appliquerTombstones(tombstones: readonly unknown[], utilisateur: string): Promise<number> {
  if (tombstones.length === 0) return 0;
  let supprimees = 0;
  for (const brut of tombstones) {
    const t = normaliser(brut);
    if (!t || !baseLocale.estTableModule(t.table) || t.id === '') continue;
    const table = baseLocale.tableModule(t.table);
    // A legacy row may still sit under the number its id spells; the deletion reaches it too.
    const numerique = cleNumeriqueHeritee(t.id);
    const cles = numerique === null ? [t.id] : [t.id, numerique];
    const presentes = (await table.bulkGet(cles as string[])).filter((l) => l !== undefined).length;
    if (presentes > 0) {
      await table.bulkDelete(cles as string[]);
      supprimees++;
    }
  }
  await fusionnerTombstones(tombstones);
  if (supprimees > 0) await journaliser(utilisateur, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${supprimees}`);
  return supprimees;
}
