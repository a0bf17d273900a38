// Row shapes shared by several tables of the local database.

/** Metadata every module record carries beside its field values. */
interface MetadonneesFiche {
  id: string;
  op_uuid: string;
  version_enregistrement: number;
  /** ISO 8601 UTC with milliseconds; never changes after creation. */
  cree_le: string;
  modifie_le: string;
  est_exemple?: boolean;
  est_formation: boolean;
}

/** A module record as stored: its field values by key, plus the metadata. */
export type FicheStockee = MetadonneesFiche & { [cle: string]: unknown };

/** A row of `parametres` and `meta`. */
export interface LigneCleValeur<V = unknown> {
  cle: string;
  valeur: V;
}

/** The mark a deletion leaves so that other devices can repeat it. */
export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
  /**
   * The deletion's own op_uuid, its identity: a choice to bring the record back names it, so the same
   * choice seen again never undoes a later deletion. Absent on marks left before deletions had one.
   */
  op_uuid?: string;
}

/** One link of the audit journal's hash chain. */
export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

/** The current time as ISO 8601 UTC text with milliseconds and a final "Z". */
/**
 * A file the store builds and its caller saves through the file service: the name and media type
 * the store decides, and the bytes.
 */
export interface FichierConstruit {
  nom: string;
  type: string;
  octets: Uint8Array;
}

export function isoMaintenant(): string {
  return new Date(Date.now()).toISOString();
}
