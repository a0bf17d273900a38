// The tamper-evident audit journal: each entry carries the SHA-256 of the one before it, so a changed,
// removed or inserted entry breaks the chain at a findable position.
import { sha256HexSync, uuidV4 } from './aleatoire';
import { baseLocale } from './base';
import type { EntreeJournal } from './types';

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

/** The last entry in journal order (ties in time fall back to the id, as the index orders them). */
export function lireDerniereEntree(): Promise<EntreeJournal | undefined> {
  return baseLocale.journal.orderBy('horodatage').last();
}

/**
 * Adds the entry that follows `dernier`. Must run inside a read-write transaction over `journal`
 * that also read `dernier`, so that no other entry can slip in between. The hash is computed
 * synchronously: awaiting anything but the database would let IndexedDB commit the transaction in
 * between. `horodatage` strictly increases, since entries of one millisecond would otherwise be
 * ordered by their random ids rather than by writing order.
 */
export async function ajouterApres(
  dernier: EntreeJournal | undefined,
  utilisateur: string,
  action: ActionJournal,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  verifierAction(action);
  let instant = Date.now();
  const instantDernier = dernier ? Date.parse(dernier.horodatage) : NaN;
  if (Number.isFinite(instantDernier) && instant <= instantDernier) instant = instantDernier + 1;
  const entree: EntreeJournal = {
    id: uuidV4(),
    horodatage: new Date(instant).toISOString(),
    utilisateur: String(utilisateur),
    action,
    cible: String(cible),
    details: String(details),
    hash_precedent: dernier ? dernier.hash_courant : HASH_INITIAL,
    hash_courant: '',
  };
  entree.hash_courant = sha256HexSync(texteHache(entree));
  await baseLocale.journal.add(entree);
  return entree;
}

/**
 * Appends one entry. The read of the last entry and the add share one read-write transaction (the
 * caller's when it covers `journal`), so concurrent writers queue instead of forking the chain.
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
  return baseLocale.transaction('rw', baseLocale.journal, async () =>
    ajouterApres(await lireDerniereEntree(), utilisateur, action, cible, details),
  );
}

export interface ResultatVerification {
  intact: boolean;
  total: number;
  anomalieIndex?: number;
}

/** Walks the whole chain in journal order and reports the first entry that breaks it. */
export async function verifierChaineJournal(): Promise<ResultatVerification> {
  const entrees = await baseLocale.journal.orderBy('horodatage').toArray();
  let attendu = HASH_INITIAL;
  for (let i = 0; i < entrees.length; i++) {
    const e = entrees[i];
    const champs = [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details];
    // A stored field that is no longer text was tampered with; it would hash as "undefined" etc.
    const bienForme = champs.every((c) => typeof c === 'string');
    if (!bienForme || e.hash_precedent !== attendu || sha256HexSync(texteHache(e)) !== e.hash_courant) {
      return { intact: false, total: entrees.length, anomalieIndex: i };
    }
    attendu = e.hash_courant;
  }
  return { intact: true, total: entrees.length };
}
