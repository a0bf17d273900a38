// The tamper-evident audit journal: each entry carries the SHA-256 of the one before it, so a changed,
// removed or inserted entry breaks the chain at a findable position.
import Dexie, { cmp, type Transaction } from 'dexie';
import { uuidV4 } from './aleatoire';
import { sha256HexSync } from './empreinte-synchrone';
import { baseLocale } from './base';
import type { EntreeJournal, LigneCleValeur } from './types';

export { sha256Texte } from './aleatoire';

/** `hash_precedent` of the very first entry. */
export const HASH_INITIAL = '0'.repeat(64);

/** Every action the system journals. */
export const ACTIONS_JOURNAL = [
  'INITIALISATION',
  'CREATION',
  'MODIFICATION',
  'SUPPRESSION_GROUPEE',
  'SYNC_TOMBSTONES',
  'GENERATION_EXEMPLES',
  'EFFACEMENT_EXEMPLES',
  'RESTAURATION_SAUVEGARDE',
  'MAJ_PARAMETRES',
  'SAUVEGARDE_PREVENTIVE_MAJ',
  'INSTALLATION_MAJ_VERIFIEE',
  'TELECHARGEMENT_MAJ_VERIFIEE',
  'DEMARRAGE_WIFI_LOCAL',
  'ARRET_WIFI_LOCAL',
  'APPROBATION_WIFI',
  'REFUS_WIFI',
  'AJOUT_COLLABORATEUR',
  'REVOCATION_COLLAB',
  'REACTIVATION_COLLAB',
  'REVOCATION_APPAREIL_WIFI',
  'DEBLOCAGE_COMPTE_WIFI',
  'INVITATION_VALIDEE',
  'CONFLIT_RESOLU_LOCAL',
  'CONFLIT_RESOLU_DISTANT',
] as const;

export type ActionJournal = (typeof ACTIONS_JOURNAL)[number];

/** Who acts: the unlocked account's identifier, else the device owner. */
export function utilisateurActeur(identifiant: string | null | undefined): string {
  return typeof identifiant === 'string' && identifiant !== '' ? identifiant : 'proprietaire';
}

type ChampsHaches = Pick<
  EntreeJournal,
  'hash_precedent' | 'horodatage' | 'utilisateur' | 'action' | 'cible' | 'details'
>;

/** The six hashed fields joined by "|", in chain order. */
export function texteHache(e: ChampsHaches): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

function verifierAction(action: string): void {
  if (!(ACTIONS_JOURNAL as readonly string[]).includes(action)) {
    throw new Error(`Action de journal inconnue : ${String(action)}`);
  }
}

/**
 * Meta row that anchors the chain's end: the hash of the last entry appended and the number of
 * entries the chain then held. A chain only proves what lies before its last link, so without it
 * deleting the last entries would leave a journal that still verifies. Written in the same
 * transaction as each entry; never part of a backup, a sync package or a snapshot (none of them
 * carries meta rows). It guards against entries going missing, not against entries being added:
 * whoever can add a well-chained entry can also rewrite this row.
 */
export const CLE_ANCRE_JOURNAL = 'ancre_journal';

interface AncreJournal {
  /** `hash_courant` of the last entry appended with the anchor. */
  hash_courant: string;
  /** Entries the chain held after that append. */
  total: number;
  /**
   * Position of a missing tail found at an append. Kept from then on, so that writing on does not
   * erase the evidence.
   */
  rupture?: number;
}

const estEntierPositif = (v: unknown, min: number): v is number =>
  typeof v === 'number' && Number.isInteger(v) && v >= min;

function lireAncre(valeur: unknown): AncreJournal | null {
  if (typeof valeur !== 'object' || valeur === null) return null;
  const a = valeur as Record<string, unknown>;
  if (typeof a.hash_courant !== 'string' || !estEntierPositif(a.total, 1)) return null;
  if (a.rupture !== undefined && !estEntierPositif(a.rupture, 0)) return null;
  return { hash_courant: a.hash_courant, total: a.total, ...(a.rupture !== undefined && { rupture: a.rupture }) };
}

/**
 * The entries in journal order: by `horodatage`, then by `id`, as the index orders them. An entry
 * whose `horodatage` is not text is missing from that index (null, a removed field); it is put back
 * after the entry whose hash it carries, else before the entry that carries its hash, else at the
 * end, so that verification reports it where it stands instead of silently skipping it.
 */
function ordonnerChaine(entrees: readonly EntreeJournal[]): EntreeJournal[] {
  const parCle = (a: EntreeJournal, b: EntreeJournal) => cmp(a.horodatage, b.horodatage) || cmp(a.id, b.id);
  const ordre = entrees.filter((e) => typeof e.horodatage === 'string').sort(parCle);
  let horsIndex = entrees.filter((e) => typeof e.horodatage !== 'string').sort((a, b) => cmp(a.id, b.id));

  // A run of unreadable entries is placed one link at a time.
  for (let place = true; place && horsIndex.length > 0; ) {
    place = false;
    const restantes: EntreeJournal[] = [];
    for (const e of horsIndex) {
      const i = typeof e.hash_precedent === 'string' ? ordre.findIndex((x) => x.hash_courant === e.hash_precedent) : -1;
      if (i < 0) restantes.push(e);
      else {
        ordre.splice(i + 1, 0, e);
        place = true;
      }
    }
    horsIndex = restantes;
  }
  for (const e of horsIndex) {
    const i = typeof e.hash_courant === 'string' ? ordre.findIndex((x) => x.hash_precedent === e.hash_courant) : -1;
    ordre.splice(i < 0 ? ordre.length : i, 0, e);
  }
  return ordre;
}

/** Every stored entry in journal order (the table itself, not only what its time index holds). */
export async function lireJournalEnOrdre(): Promise<EntreeJournal[]> {
  return ordonnerChaine(await baseLocale.journal.toArray());
}

/**
 * Where entries went missing at the chain's end, or null when the anchored entry is still there.
 * Entries after it are allowed: one written inside a caller's transaction that does not cover
 * `meta` leaves the anchor behind until the next append. The position is where the anchored
 * entry, or the first entry missing before it, should stand.
 */
function queueManquante(entrees: readonly EntreeJournal[], ancre: AncreJournal): number | null {
  for (let p = entrees.length - 1; p >= 0; p--) if (entrees[p].hash_courant === ancre.hash_courant) return null;
  return Math.min(entrees.length, ancre.total - 1);
}

/** What an append needs to know about the chain's end. */
interface FinDeChaine {
  /** The entry the next one follows, in journal order (none for an empty journal). */
  dernier: EntreeJournal | undefined;
  /** Time of the latest entry in the time index: the next `horodatage` must come after it. */
  plancherMs: number;
  /** The anchor to write with the next entry (before its own hash is known), or null without `meta`. */
  ancre: Omit<AncreJournal, 'hash_courant'> | null;
}

/**
 * Reads the chain's end. The usual case costs two reads: the anchor and the last entry of the time
 * index agree. Otherwise (a journal older than the anchor, an entry written without it, one changed
 * outside the store) the whole table is read in journal order, so that the next entry follows the
 * true last one; a tail found missing against the anchor is recorded in it. Without `avecAncre` (a
 * caller's transaction that does not cover `meta`) the anchor is neither read nor written.
 */
export async function lireFinDeChaine(avecAncre = true): Promise<FinDeChaine> {
  const [dernierIndexe, ligneAncre] = await Promise.all([
    baseLocale.journal.orderBy('horodatage').last(),
    avecAncre ? baseLocale.meta.get(CLE_ANCRE_JOURNAL) : undefined,
  ]);
  const plancherMs = dernierIndexe ? Date.parse(dernierIndexe.horodatage) : NaN;
  const ancre = lireAncre(ligneAncre?.valeur);
  if (ancre && dernierIndexe && dernierIndexe.hash_courant === ancre.hash_courant) {
    return { dernier: dernierIndexe, plancherMs, ancre: { total: ancre.total + 1, rupture: ancre.rupture } };
  }
  const entrees = await lireJournalEnOrdre();
  const rupture = ancre ? (ancre.rupture ?? queueManquante(entrees, ancre) ?? undefined) : undefined;
  return { dernier: entrees.at(-1), plancherMs, ancre: avecAncre ? { total: entrees.length + 1, rupture } : null };
}

/** The last entry in journal order, the one the next entry will follow. */
export async function lireDerniereEntree(): Promise<EntreeJournal | undefined> {
  return (await lireFinDeChaine()).dernier;
}

/**
 * The entry that follows `fin` and the anchor row that moves onto it, to be written together inside a
 * read-write transaction over `journal` and `meta` that also read `fin`, so that no other entry can
 * slip in between. The hash is computed synchronously: awaiting anything but the database would let
 * IndexedDB commit the transaction in between. `horodatage` strictly increases, since entries of one
 * millisecond would otherwise be ordered by their random ids rather than by writing order.
 */
export function entreeApres(
  fin: FinDeChaine,
  utilisateur: string,
  action: ActionJournal,
  cible: string,
  details: string,
): { entree: EntreeJournal; ancre: LigneCleValeur | null } {
  verifierAction(action);
  let instant = Date.now();
  if (Number.isFinite(fin.plancherMs) && instant <= fin.plancherMs) instant = fin.plancherMs + 1;
  const precedent = fin.dernier?.hash_courant;
  const entree: EntreeJournal = {
    id: uuidV4(),
    horodatage: new Date(instant).toISOString(),
    utilisateur: String(utilisateur),
    action,
    cible: String(cible),
    details: String(details),
    // A last entry whose hash was made unreadable still gets a text link; verification reports it.
    hash_precedent: fin.dernier ? String(precedent) : HASH_INITIAL,
    hash_courant: '',
  };
  entree.hash_courant = sha256HexSync(texteHache(entree));
  if (!fin.ancre) return { entree, ancre: null };
  const { total, rupture } = fin.ancre;
  const valeur: AncreJournal = { hash_courant: entree.hash_courant, total, ...(rupture !== undefined && { rupture }) };
  return { entree, ancre: { cle: CLE_ANCRE_JOURNAL, valeur } };
}

/** Adds the entry that follows `fin` and moves the anchor onto it (see `entreeApres`). */
async function ajouterApres(
  fin: FinDeChaine,
  utilisateur: string,
  action: ActionJournal,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  const { entree, ancre } = entreeApres(fin, utilisateur, action, cible, details);
  await Promise.all([baseLocale.journal.add(entree), ancre && baseLocale.meta.put(ancre)]);
  return entree;
}

/**
 * Appends one entry. The read of the chain's end, the add and the anchor share one read-write
 * transaction over `journal` and `meta`, or the caller's, so concurrent writers queue instead of
 * forking the chain. A caller's transaction that covers `journal` but not `meta` (an account and
 * its entry written together) still gets its entry; the anchor catches up at the next append.
 */
export function journaliser(
  utilisateur: string,
  action: ActionJournal,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  try {
    verifierAction(action);
  } catch (e) {
    return Promise.reject(e);
  }
  const parente = Dexie.currentTransaction as Transaction | null;
  const avecAncre = !(parente && parente.storeNames.includes('journal') && !parente.storeNames.includes('meta'));
  const tables = avecAncre ? [baseLocale.journal, baseLocale.meta] : [baseLocale.journal];
  return baseLocale.transaction('rw', tables, async () =>
    ajouterApres(await lireFinDeChaine(avecAncre), utilisateur, action, cible, details),
  );
}

export interface ResultatVerification {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

/**
 * Walks every stored entry in journal order and reports the first one that breaks the chain: a
 * hashed field that is not text, a link to another hash than the entry before, a recomputed hash
 * that differs; then checks that the anchored entry is still there, so that a missing tail is
 * reported too.
 */
export async function verifierChaineJournal(): Promise<ResultatVerification> {
  const [brutes, ligneAncre] = await baseLocale.transaction('r', baseLocale.journal, baseLocale.meta, () =>
    Promise.all([baseLocale.journal.toArray(), baseLocale.meta.get(CLE_ANCRE_JOURNAL)]),
  );
  const entrees = ordonnerChaine(brutes);
  const total = entrees.length;
  const ancre = lireAncre(ligneAncre?.valeur);
  // A break recorded at an append happened before anything written since.
  const limite = ancre?.rupture ?? Infinity;
  let attendu = HASH_INITIAL;
  for (let i = 0; i < total && i < limite; i++) {
    const e = entrees[i];
    const champs = [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details];
    // A stored field that is no longer text was tampered with; it would hash as "undefined" etc.
    const bienForme = champs.every((c) => typeof c === 'string');
    if (!bienForme || e.hash_precedent !== attendu || sha256HexSync(texteHache(e)) !== e.hash_courant) {
      return { intact: false, total, anomalieIndex: i };
    }
    attendu = e.hash_courant;
  }
  if (ancre) {
    const ecart = ancre.rupture !== undefined ? Math.min(ancre.rupture, total) : queueManquante(entrees, ancre);
    if (ecart !== null) return { intact: false, total, anomalieIndex: ecart };
  }
  return { intact: true, total };
}

/** Entries the journal screen and its report show. */
export const ENTREES_JOURNAL_AFFICHEES = 80;

/**
 * The `n` entries with the latest `horodatage`, newest first, read from the end of the time index:
 * opening the screen costs `n` rows whatever the journal's length.
 */
export function lireDernieresEntreesJournal(n = ENTREES_JOURNAL_AFFICHEES): Promise<EntreeJournal[]> {
  return baseLocale.journal.orderBy('horodatage').reverse().limit(Math.max(0, Math.trunc(n))).toArray();
}
