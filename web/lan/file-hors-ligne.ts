// The collaborator's queue: every change goes through it, in local storage (oldest first), with the
// device's sequence number, and is sent in that order until the host's answer is final. Each
// operation names the account that made it, so that a run sends only the signed-in account's
// changes: a withdrawn collaborator's offline edits never go out under another person's session.
//
// A queue may hold thousands of changes: dropping one as it is acknowledged must not rewrite the
// whole array. The device keeps beside it the highest sequence number whose answer is final
// ("zorvel-wifi-file-traitee"): a change at or below it that is not held is gone, and the array is
// rewritten only at a run's end, a hold, a new change or a choice.
import { lireIdExterne } from '../store/externe';
import { ecrireStockage, lireStockage } from './stockage';
import { estObjet } from '../valeurs';

export const CLE_FILE_HORS_LIGNE = 'zorvel-wifi-offline-queue';
export const CLE_FILE_TRAITEE = 'zorvel-wifi-file-traitee';
export const CLE_SEQUENCE = 'zorvel-wifi-sequence';

/** What the host said of a deleted record, as it came with a 409. */
export interface SuppressionHote {
  deleted_at?: string;
  deleted_by?: string;
  /** The deletion's op_uuid ("" when the host holds none): a choice to bring the record back names it. */
  op_uuid?: string;
}

/** One change for POST /api/wifi/mutate, as queued. */
export interface MutationWifi {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  /** The full record to store (upsert); its `op_uuid` is the change's. */
  record?: Readonly<Record<string, unknown>>;
  /** The id of the record to delete (delete). */
  id?: string;
  /**
   * The op_uuid of the row the change was made from; null for a new record; over a deletion a person
   * chose to undo (`force`), the deletion's op_uuid. Absent on changes queued by an older page.
   */
  base_op?: string | null;
  /** The version the change was made from (display only). */
  base_version?: number;
  /**
   * The device's sequence number of this change; absent on changes queued by an older page (numbered
   * at the next run) and once the device has no number left (never in practice: 2^53 − 1 changes).
   */
  seq?: number;
  /** A person chose to bring a deleted record back. */
  force?: boolean;
  /** ISO 8601 UTC time at which the change was made. */
  cree_le: string;
  /** `identifiant` of the account that made the change; kept on this device, never sent. */
  auteur?: string;
  /**
   * Held with its record: the host refused it as made from a row that moved (or a later change of
   * the same record came after one that was). Never sent again with its sequence number.
   */
  attente?: 'conflit';
  /** The host's row when it refused this change (null: the record was deleted), as it came. */
  current?: Readonly<Record<string, unknown>> | null;
  supprime?: SuppressionHote;
}

const entierPositif = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v > 0;

/**
 * One stored element read back, or null when it cannot be sent as it is (storage edited by hand,
 * or written by something else): such an element is left out and disappears at the next write.
 */
function lireMutation(v: unknown): MutationWifi | null {
  if (!estObjet(v)) return null;
  const { op_uuid, type, table, record, id, base_version, base_op, seq, force, cree_le, auteur, attente, current, supprime } = v;
  if (typeof op_uuid !== 'string' || op_uuid === '' || typeof table !== 'string' || table === '') return null;
  const op: MutationWifi = { op_uuid, type: 'upsert', table, cree_le: typeof cree_le === 'string' ? cree_le : '' };
  if (type === 'upsert') {
    if (!estObjet(record) || lireIdExterne(record.id) === null) return null;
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
  if (typeof base_op === 'string' || base_op === null) op.base_op = base_op;
  if (entierPositif(seq)) op.seq = seq;
  if (force === true) op.force = true;
  if (typeof auteur === 'string' && auteur !== '') op.auteur = auteur;
  if (attente === 'conflit') {
    op.attente = 'conflit';
    if (estObjet(current) || current === null) op.current = current;
    if (estObjet(supprime)) op.supprime = lireSuppressionHote(supprime);
  }
  return op;
}

/** What a 409 says of a deleted record, read loosely (it came over the network, or from storage). */
export function lireSuppressionHote(v: Readonly<Record<string, unknown>>): SuppressionHote {
  return {
    ...(typeof v.deleted_at === 'string' && { deleted_at: v.deleted_at }),
    ...(typeof v.deleted_by === 'string' && { deleted_by: v.deleted_by }),
    ...(typeof v.op_uuid === 'string' && { op_uuid: v.op_uuid }),
  };
}

/** The record a change is about: its table and id. */
export function cleFicheOperation(op: Pick<MutationWifi, 'type' | 'table' | 'record' | 'id'>): string {
  const id = op.type === 'upsert' ? lireIdExterne(op.record?.id) : (op.id ?? null);
  return `${op.table}|${id ?? ''}`;
}

/** At most one operation per op_uuid: the later one, at its place. */
function unParOpUuid(file: readonly MutationWifi[]): MutationWifi[] {
  const derniere = new Map<string, number>();
  file.forEach((op, i) => derniere.set(op.op_uuid, i));
  return file.filter((op, i) => derniere.get(op.op_uuid) === i);
}

/** The highest sequence number whose answer is final (0 when none). */
export function lireTraitee(): number {
  const n = Number(lireStockage('local', CLE_FILE_TRAITEE));
  return entierPositif(n) ? n : 0;
}

// The array last read, parsed: runs read the queue often, and it may weigh megabytes.
let dernierTexte: string | null = null;
let derniereFile: MutationWifi[] = [];

/** The stored array as it stands, acknowledged changes included. */
function lireFileBrute(): MutationWifi[] {
  const texte = lireStockage('local', CLE_FILE_HORS_LIGNE);
  if (texte === null) return [];
  if (texte === dernierTexte) return derniereFile;
  let file: MutationWifi[] = [];
  try {
    const v: unknown = JSON.parse(texte);
    if (Array.isArray(v)) file = unParOpUuid(v.map(lireMutation).filter((op): op is MutationWifi => op !== null));
  } catch {
    file = [];
  }
  dernierTexte = texte;
  derniereFile = file;
  return file;
}

/** Whether a queued change still waits: held, or not yet answered for good. */
const enFile = (op: MutationWifi, traitee: number) => op.attente === 'conflit' || op.seq === undefined || op.seq > traitee;

/** The queue: the stored changes still waiting, oldest first. A value that is not a JSON array reads as empty. */
export function lireFileHorsLigne(): MutationWifi[] {
  const traitee = lireTraitee();
  return lireFileBrute().filter((op) => enFile(op, traitee));
}

/** Stores the queue; answers whether the storage took it (a full or refused storage does not). */
export function ecrireFileHorsLigne(file: readonly MutationWifi[]): boolean {
  const texte = JSON.stringify(file);
  const ok = ecrireStockage('local', CLE_FILE_HORS_LIGNE, texte);
  if (ok) {
    dernierTexte = texte;
    derniereFile = [...file];
  }
  return ok;
}

/** The highest number this device has given: its counter, the acknowledged mark, its queue. */
function plusHautNumero(): number {
  const compteur = Number(lireStockage('local', CLE_SEQUENCE));
  let max = Math.max(entierPositif(compteur) ? compteur : 0, lireTraitee());
  for (const op of lireFileBrute()) if (op.seq !== undefined && op.seq > max) max = op.seq;
  return max;
}

/**
 * The next sequence number of this device, written before the change that takes it is queued and
 * never given again: above the stored counter, the queue and the acknowledged mark, so that a
 * counter lost or rolled back does not hand out a number the host already applied. Null when the
 * storage refuses the counter (the change cannot then be queued); undefined when no number a
 * browser holds exactly is left (the change goes without one, decided by its op_uuid and its row).
 */
export function prendreSequence(): number | null | undefined {
  const suivant = plusHautNumero() + 1;
  if (!Number.isSafeInteger(suivant)) return undefined;
  return ecrireStockage('local', CLE_SEQUENCE, String(suivant)) ? suivant : null;
}

/**
 * Numbers the waiting changes again, in their order, above `depuis` and above every number this
 * device has given: those the host said are taken, or changes queued by an older page that have
 * none. Held changes keep theirs (they are never sent with it). Past the last number a browser holds
 * exactly, a change goes without one. The counter is written first: a queue written without it
 * could hand out a number twice. Answers whether the storage took both.
 */
function renumeroter(depuis: number): boolean {
  let suivant = Math.min(Math.max(depuis, plusHautNumero()), Number.MAX_SAFE_INTEGER);
  const file = lireFileHorsLigne().map((op) => {
    if (op.attente === 'conflit') return op;
    const { seq: _ancien, ...sans } = op;
    return Number.isSafeInteger(suivant + 1) ? { ...sans, seq: ++suivant } : sans;
  });
  return ecrireStockage('local', CLE_SEQUENCE, String(suivant)) && ecrireFileHorsLigne(file);
}

/**
 * A number the host gives for this device: a whole number from 0, or null. One past what a browser
 * holds exactly (a damaged host file) stands for the last such number: nothing is numbered above it,
 * and changes go without a number.
 */
const numeroHote = (v: unknown): number | null =>
  typeof v === 'number' && Number.isInteger(v) && v >= 0 ? Math.min(v, Number.MAX_SAFE_INTEGER) : null;

/**
 * The host applied changes of this device up to `seqAppareil` (its log-in, reconnection and snapshot
 * answers say so): the counter goes on above it. A host that knows a number this device never
 * reached sees a storage put back to an older copy; changes queued since took numbers the host
 * already applied. They take new numbers above it, in their order: one the host did apply before the
 * copy was put back is then known by its op_uuid or its row, or met as a conflict, never lost.
 */
export function continuerSequence(seqAppareil: unknown): void {
  const hote = numeroHote(seqAppareil);
  if (hote === null || hote === 0) return;
  if (plusHautNumero() < hote) {
    renumeroter(hote);
    return;
  }
  const compteur = Number(lireStockage('local', CLE_SEQUENCE));
  if (!entierPositif(compteur) || compteur < hote) ecrireStockage('local', CLE_SEQUENCE, String(hote));
}

/**
 * The host refused a change under a number it applied for another change of this device (storage
 * put back, a copied profile), or too old for it to tell: the waiting changes are numbered again
 * above the host's number and everything this device gave, and go again. Answers whether the new
 * numbers were stored.
 */
export function renumeroterFile(seqAppareil: unknown): boolean {
  const hote = numeroHote(seqAppareil) ?? 0;
  // Numbered again already (by a read, or another tab): the queue stays as it is.
  const aRenumeroter = lireFileHorsLigne().some((op) => op.attente !== 'conflit' && op.seq !== undefined && op.seq <= hote);
  return aRenumeroter ? renumeroter(hote) : true;
}

/**
 * Changes queued by an older page have no number: each answer to one would rewrite the whole stored
 * queue. They are numbered once, with the changes after them, so that acknowledging each moves a
 * mark. Answers whether anything was to number (and the storage took it).
 */
export function numeroterAnciennes(): boolean {
  if (!lireFileHorsLigne().some((op) => op.attente !== 'conflit' && op.seq === undefined)) return false;
  return renumeroter(0);
}

/** The change sent again without its number (the host refused the number itself): decided by its op_uuid and its row. */
export function retirerNumero(op: MutationWifi): boolean {
  return ecrireFileHorsLigne(
    lireFileHorsLigne().map((o) => {
      if (o.op_uuid !== op.op_uuid) return o;
      const { seq: _s, ...sans } = o;
      return sans;
    }),
  );
}

/** Whether a change of this record by this account is held: later ones wait with it. */
export function ficheRetenue(file: readonly MutationWifi[], op: MutationWifi): boolean {
  const cle = cleFicheOperation(op);
  return file.some((o) => o.attente === 'conflit' && o.auteur === op.auteur && cleFicheOperation(o) === cle);
}

/**
 * Queues `op` (a re-queued op_uuid moves to the end); a change of a record whose earlier change is
 * held is held with it. Answers the new queue and whether it was stored.
 */
export function ajouterFileHorsLigne(op: MutationWifi): { file: MutationWifi[]; stockee: boolean } {
  const actuelle = lireFileHorsLigne().filter((o) => o.op_uuid !== op.op_uuid);
  const ajoutee: MutationWifi = ficheRetenue(actuelle, op) ? { ...op, attente: 'conflit' } : op;
  const file = [...actuelle, ajoutee];
  return { file, stockee: ecrireFileHorsLigne(file) };
}

/**
 * Moves the acknowledged mark to `seq`, for a caller that knows nothing below it still waits (a run
 * sending one account's changes in order, with no other account's change queued): one small write.
 */
export function marquerSequenceTraitee(seq: number): void {
  if (seq > lireTraitee()) ecrireStockage('local', CLE_FILE_TRAITEE, String(seq));
}

/** Whether a change of another account than `auteur` (or one without a number) still waits to be sent. */
export function autreCompteEnAttente(file: readonly MutationWifi[], auteur: string): boolean {
  return file.some((o) => o.attente !== 'conflit' && (o.auteur !== auteur || o.seq === undefined));
}

/**
 * The host's answer to `op` is final (applied, already applied, refused for good): it leaves the
 * queue. Normally only the acknowledged mark moves; when a change of another account still waits
 * below it (its account is not signed in), the mark cannot, and the array is rewritten without it.
 */
export function marquerTraitee(op: MutationWifi): void {
  const traitee = lireTraitee();
  const seq = op.seq;
  const brute = lireFileBrute();
  const enDessous =
    seq !== undefined && brute.some((o) => o.op_uuid !== op.op_uuid && o.attente !== 'conflit' && (o.seq === undefined || (o.seq > traitee && o.seq < seq)));
  if (seq !== undefined && !enDessous) {
    if (seq > traitee) ecrireStockage('local', CLE_FILE_TRAITEE, String(seq));
    return;
  }
  ecrireFileHorsLigne(brute.filter((o) => o.op_uuid !== op.op_uuid && enFile(o, traitee)));
}

/**
 * The host refused `op` as made from a row that moved (or went): it is held, with the host's row,
 * and so is every later change of the same record by the same account. Answers the queue.
 */
export function tenirOperation(op: MutationWifi, current: Readonly<Record<string, unknown>> | null, supprime?: SuppressionHote): MutationWifi[] {
  const cle = cleFicheOperation(op);
  let apres = false;
  const file = lireFileHorsLigne().map((o) => {
    if (o.op_uuid === op.op_uuid) {
      apres = true;
      return { ...o, attente: 'conflit' as const, current, ...(supprime && { supprime }) };
    }
    return apres && o.auteur === op.auteur && cleFicheOperation(o) === cle ? { ...o, attente: 'conflit' as const } : o;
  });
  ecrireFileHorsLigne(file);
  return file;
}

/** Stores the queue without its acknowledged changes (a run's end). Answers it. */
export function compacterFile(): MutationWifi[] {
  const file = lireFileHorsLigne();
  if (file.length !== lireFileBrute().length) ecrireFileHorsLigne(file);
  return file;
}

/** The held changes of one record by one account, oldest first. */
export function retenuesDeFiche(file: readonly MutationWifi[], table: string, id: string, auteur: string): MutationWifi[] {
  const cle = `${table}|${id}`;
  return file.filter((o) => o.attente === 'conflit' && o.auteur === auteur && cleFicheOperation(o) === cle);
}

/**
 * Drops the held changes of one record by one account (a choice made in the dialog) and, in the
 * same write, queues `remplacante` when given. Answers the queue and whether it was stored.
 */
export function reglerFiche(table: string, id: string, auteur: string, remplacante?: MutationWifi): { file: MutationWifi[]; stockee: boolean } {
  const retirees = new Set(retenuesDeFiche(lireFileHorsLigne(), table, id, auteur).map((o) => o.op_uuid));
  const file = [...lireFileHorsLigne().filter((o) => !retirees.has(o.op_uuid)), ...(remplacante ? [remplacante] : [])];
  return { file, stockee: ecrireFileHorsLigne(file) };
}

/** The operations of one account; an operation without an author belongs to nobody and waits. */
export function fileDuCompte(file: readonly MutationWifi[], identifiant: string | null | undefined): MutationWifi[] {
  return identifiant ? file.filter((op) => op.auteur === identifiant) : [];
}
