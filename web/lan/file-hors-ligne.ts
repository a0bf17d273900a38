// The collaborator's offline queue: changes the owner's host did not answer, kept in local storage
// (oldest first) until a replay hands them over. Each operation names the account that made it, so
// that a run sends only the signed-in account's changes: a withdrawn collaborator's offline edits
// never go out under another person's session.
import { lireIdExterne } from '../store/externe';
import { ecrireStockage, lireStockage } from './stockage';
import { estObjet } from '../valeurs';

export const CLE_FILE_HORS_LIGNE = 'zorvel-wifi-offline-queue';

/** One change for POST /api/wifi/mutate, as queued. */
export interface MutationWifi {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  /** The full record to store (upsert). */
  record?: Readonly<Record<string, unknown>>;
  /** The id of the record to delete (delete). */
  id?: string;
  /** The version the edit started from; absent for a new record. */
  base_version?: number;
  /** ISO 8601 UTC time at which the change was made. */
  cree_le: string;
  /** `identifiant` of the account that made the change; kept on this device, never sent. */
  auteur?: string;
}

/**
 * One stored element read back, or null when it cannot be sent as it is (storage edited by hand,
 * or written by something else): such an element is left out and disappears at the next write.
 */
function lireMutation(v: unknown): MutationWifi | null {
  if (!estObjet(v)) return null;
  const { op_uuid, type, table, record, id, base_version, cree_le, auteur } = v;
  if (typeof op_uuid !== 'string' || op_uuid === '' || typeof table !== 'string' || table === '') return null;
  const op: MutationWifi = { op_uuid, type: 'upsert', table, cree_le: typeof cree_le === 'string' ? cree_le : '' };
  if (type === 'upsert') {
    if (!estObjet(record)) return null;
    op.record = record;
  } else if (type === 'delete') {
    const texte = lireIdExterne(id);
    if (texte === null) return null;
    op.type = 'delete';
    op.id = texte;
  } else {
    return null;
  }
  if (typeof base_version === 'number' && Number.isFinite(base_version)) op.base_version = base_version;
  if (typeof auteur === 'string' && auteur !== '') op.auteur = auteur;
  return op;
}

/** At most one operation per op_uuid: the later one, at its place. */
function unParOpUuid(file: readonly MutationWifi[]): MutationWifi[] {
  const derniere = new Map<string, number>();
  file.forEach((op, i) => derniere.set(op.op_uuid, i));
  return file.filter((op, i) => derniere.get(op.op_uuid) === i);
}

/** The stored queue; a value that is not a JSON array reads as an empty queue. */
export function lireFileHorsLigne(): MutationWifi[] {
  const texte = lireStockage('local', CLE_FILE_HORS_LIGNE);
  if (texte === null) return [];
  try {
    const v: unknown = JSON.parse(texte);
    if (!Array.isArray(v)) return [];
    return unParOpUuid(v.map(lireMutation).filter((op): op is MutationWifi => op !== null));
  } catch {
    return [];
  }
}

/** Stores the queue; answers whether the storage took it (a full or refused storage does not). */
export function ecrireFileHorsLigne(file: readonly MutationWifi[]): boolean {
  return ecrireStockage('local', CLE_FILE_HORS_LIGNE, JSON.stringify(file));
}

/** The queue after `file` with `op` at its end and no other element of its op_uuid. */
function fileAvecOperation(file: readonly MutationWifi[], op: MutationWifi): MutationWifi[] {
  return [...file.filter((o) => o.op_uuid !== op.op_uuid), op];
}

/** Queues `op` (a re-queued op_uuid moves to the end); answers the new queue and whether it was stored. */
export function ajouterFileHorsLigne(op: MutationWifi): { file: MutationWifi[]; stockee: boolean } {
  const file = fileAvecOperation(lireFileHorsLigne(), op);
  return { file, stockee: ecrireFileHorsLigne(file) };
}

/**
 * Removes the given op_uuids from the queue as stored now (not as it was when a replay began), so
 * that an operation queued meanwhile stays. Answers the queue left.
 */
export function retirerDeFileHorsLigne(opUuids: ReadonlySet<string>): MutationWifi[] {
  const stockee = lireFileHorsLigne();
  const reste = stockee.filter((op) => !opUuids.has(op.op_uuid));
  if (reste.length !== stockee.length) ecrireFileHorsLigne(reste);
  return reste;
}

/** Removes an account's queued writes of one record (a settled conflict). Answers the queue left. */
export function retirerEcrituresFiche(table: string, id: string, auteur: string): MutationWifi[] {
  const visees = lireFileHorsLigne().filter(
    (op) => op.auteur === auteur && op.table === table && op.record !== undefined && lireIdExterne(op.record.id) === id,
  );
  return retirerDeFileHorsLigne(new Set(visees.map((op) => op.op_uuid)));
}

/** The operations of one account; an operation without an author belongs to nobody and waits. */
export function fileDuCompte(file: readonly MutationWifi[], identifiant: string | null | undefined): MutationWifi[] {
  return identifiant ? file.filter((op) => op.auteur === identifiant) : [];
}
