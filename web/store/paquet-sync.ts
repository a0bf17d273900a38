// Sync packages: two devices exchange their real records and deletion marks by hand, as a JSON
// file. The importing side repeats the deletions, then merges each module table by version; rows
// changed on both sides at the same version become conflicts for the user to settle.
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { plateformeCourante } from '../pont';
import { baseLocale } from './base';
import { lireFicheExterne, lireVersion, type FicheExterne } from './externe';
import { lireFichierTexte } from './lecture-fichier';
import { appliquerTombstones, lireTombstones } from './tombstones';
import { isoMaintenant, type FichierConstruit, type FicheStockee, type Tombstone } from './types';
import { estObjet } from '../valeurs';

export const MESSAGE_PAQUET_INVALIDE = 'Fichier de synchronisation invalide.';

/** One record changed on both sides, waiting for the user's choice. */
export interface ConflitSync {
  table: string;
  id: string;
  /** The row as stored on this device. */
  local: Readonly<Record<string, unknown>>;
  /** The other side's row. */
  distant: Readonly<Record<string, unknown>>;
  source: 'paquet' | 'wifi';
  /**
   * The side that is this device's stored row: "local" when absent. A form saved over a change
   * that arrived while it was open has the form as "local" and the stored row as "distant".
   */
  stockee?: 'distant';
  /**
   * A "wifi" conflict found on the owner's device (a collaborator's pulled change, or a form saved
   * over one): settled in this device's database, never sent to a host.
   */
  enBase?: true;
  /**
   * Who deleted the record, and when, as far as known, when one side is a deletion (an empty row):
   * the dialog says so on that side.
   */
  supprime?: SuppressionConnue;
  /**
   * A form's conflict: the row its form opened on (op_uuid and version). Kept so that values put
   * off are saved again from that row, and meet the moved one as a conflict once more.
   */
  depuis?: { op: string; version: number; formation?: true };
}

/** The deletion one side of a conflict stands for: its tombstone's fields, each when known. */
export interface SuppressionConnue {
  deleted_at?: string;
  deleted_by?: string;
  /** The deletion's op_uuid, as the host gave it ("" when it holds none). */
  op_uuid?: string;
}

/** The file, keys in this order. */
export interface PaquetSync {
  version_format: 1;
  /** A label of the device that made it; informative only, never read back. */
  appareil_emetteur: string;
  genere_le: string;
  tables: Record<string, FicheStockee[]>;
  tombstones: Tombstone[];
}

type Ligne = Readonly<Record<string, unknown>>;

export interface ResultatFusion<L extends Ligne> {
  ajoutes: L[];
  remplaces: L[];
  conflits: ConflitSync[];
}

/** Rows compared for a conflict: the same once the time and identity of the last write are blanked. */
const sansTraceEcriture = (l: Ligne): string => JSON.stringify({ ...l, modifie_le: '', op_uuid: '' });

/**
 * The merge rule, pure: a new id is added; a higher version replaces; the same version with other
 * content is a conflict; anything else (lower, or the same row) is ignored. A row without a version
 * is neither higher nor equal unless both lack one. Fields are compared as JSON text, so their order
 * counts. Merging the same rows again adds and replaces nothing.
 */
export function fusionnerParVersion<L extends Ligne>(
  locales: readonly Ligne[],
  entrantes: readonly L[],
  table = '',
): ResultatFusion<L> {
  const parId = new Map<string, Ligne>();
  for (const l of locales) parId.set(String(l.id), l);
  const resultat: ResultatFusion<L> = { ajoutes: [], remplaces: [], conflits: [] };
  for (const entrante of entrantes) {
    const id = String(entrante.id);
    const locale = parId.get(id);
    if (locale === undefined) {
      resultat.ajoutes.push(entrante);
      continue;
    }
    // lireVersion answers 0 for a missing or unreadable version: "no version".
    const vEntrante = lireVersion(entrante.version_enregistrement);
    const vLocale = lireVersion(locale.version_enregistrement);
    if (vEntrante > 0 && vLocale > 0 && vEntrante > vLocale) resultat.remplaces.push(entrante);
    else if (vEntrante === vLocale && sansTraceEcriture(locale) !== sansTraceEcriture(entrante)) {
      resultat.conflits.push({ table, id, local: locale, distant: entrante, source: 'paquet' });
    }
  }
  return resultat;
}

/** "sync-vln-<ms>.json". */
export function nomFichierPaquet(ms: number = Date.now()): string {
  return `sync-${identiteApplication.prefixeHwid.toLowerCase()}-${ms}.json`;
}

/** Every real and sample record (training records stay on their device) and every deletion mark. */
export async function construirePaquetSync(): Promise<PaquetSync> {
  const tables = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  const [listes, tombstones] = await baseLocale.transaction('r', [...tables, baseLocale.meta], () =>
    Promise.all([Promise.all(tables.map((t) => t.toArray())), lireTombstones()]),
  );
  const parTable: Record<string, FicheStockee[]> = {};
  modulesMetier.forEach((m, i) => (parTable[m.table] = listes[i].filter((l) => l.est_formation !== true)));
  return {
    version_format: 1,
    appareil_emetteur: `${identiteApplication.nom} (${plateformeCourante()})`,
    genere_le: isoMaintenant(),
    tables: parTable,
    tombstones,
  };
}

/** The package as a file for the caller to save: its JSON indented by two spaces, as UTF-8. */
export function fichierPaquetSync(paquet: PaquetSync): FichierConstruit {
  return { nom: nomFichierPaquet(), type: 'application/json', octets: new TextEncoder().encode(JSON.stringify(paquet, null, 2)) };
}

/** The Équipe screen's message once the file service has answered: a failure to save is its own message. */
export function messagePaquetExporte(suppressions: number, resultat: { ok: boolean; message: string }): string {
  return resultat.ok
    ? `Paquet de synchronisation exporté (incluant ${suppressions} suppression(s)). ${resultat.message}`
    : resultat.message;
}

export const messageExportPaquetImpossible = (detail: string): string =>
  `Export du paquet de synchronisation impossible : ${detail}`;

/** A package checked whole, before anything is written. */
export interface PaquetLu {
  tombstones: readonly Readonly<Record<string, unknown>>[];
  tables: readonly { table: string; lignes: FicheExterne[] }[];
}


/**
 * A file that lists one id twice (edited by hand, or joined from two exports) stores one row for it:
 * the higher version, the later one on a tie, at the place of its first listing. Counting and
 * merging then speak of rows as stored.
 */
export function uneLigneParId(lignes: readonly FicheExterne[]): FicheExterne[] {
  const parId = new Map<string, FicheExterne>();
  for (const l of lignes) {
    const deja = parId.get(l.id);
    if (deja === undefined || lireVersion(l.version_enregistrement) >= lireVersion(deja.version_enregistrement)) {
      parId.set(l.id, l);
    }
  }
  return [...parId.values()];
}

/**
 * Parses and checks a package: an object holding `tables` (an object) or `tombstones` (a list of
 * objects), or both; every row under a module table's name an object with an id. Keys naming other
 * tables (accounts, journal, meta) are never read. Throws on anything else.
 */
export function lirePaquetSync(texte: string): PaquetLu {
  const brut: unknown = JSON.parse(texte);
  if (!estObjet(brut)) throw new Error(MESSAGE_PAQUET_INVALIDE);
  const { tables, tombstones } = brut;
  if (tables === undefined && tombstones === undefined) throw new Error(MESSAGE_PAQUET_INVALIDE);
  if (tables !== undefined && !estObjet(tables)) throw new Error(MESSAGE_PAQUET_INVALIDE);
  if (tombstones !== undefined && !(Array.isArray(tombstones) && tombstones.every(estObjet))) {
    throw new Error(MESSAGE_PAQUET_INVALIDE);
  }
  const lues: { table: string; lignes: FicheExterne[] }[] = [];
  for (const module of modulesMetier) {
    const liste = tables?.[module.table];
    if (!Array.isArray(liste)) continue;
    const lignes = liste.map(lireFicheExterne);
    if (lignes.some((l) => l === null)) throw new Error(MESSAGE_PAQUET_INVALIDE);
    lues.push({ table: module.table, lignes: uneLigneParId(lignes as FicheExterne[]) });
  }
  return { tombstones: (tombstones as Record<string, unknown>[] | undefined) ?? [], tables: lues };
}

/**
 * How a package's row is stored. A new row is a real record (never a training one). A replacing
 * row keeps the stored row's training flag and may make a sample an ordinary record, never the
 * reverse: erasing samples leaves no tombstone, so a forged flag would delete a real record for good.
 */
export function ligneAStocker(entrante: FicheExterne, stockee: Ligne | undefined): FicheExterne {
  const ligne = { ...entrante };
  if (stockee?.est_formation === true) ligne.est_formation = true;
  else if (ligne.est_formation === true) ligne.est_formation = false;
  if (ligne.est_exemple === true && stockee !== undefined && stockee.est_exemple !== true) ligne.est_exemple = false;
  return ligne;
}

export interface BilanImportPaquet {
  ajoutes: number;
  remplaces: number;
  supprimes: number;
  conflits: ConflitSync[];
}

/**
 * Applies a checked package: its tombstones first (the only journal entry an import writes), then
 * each module table merged by version in its own transaction, the new rows then the replacing ones
 * stored as they came (their id, version, op_uuid and dates).
 */
export async function appliquerPaquetSync(paquet: PaquetLu, utilisateur: string): Promise<BilanImportPaquet> {
  const bilan: BilanImportPaquet = { ajoutes: 0, remplaces: 0, supprimes: 0, conflits: [] };
  if (paquet.tombstones.length > 0) bilan.supprimes = await appliquerTombstones(paquet.tombstones, utilisateur);
  for (const { table, lignes } of paquet.tables) {
    const t = baseLocale.tableModule(table);
    await baseLocale.transaction('rw', t, async () => {
      const locales: Ligne[] = await t.toArray();
      const { ajoutes, remplaces, conflits } = fusionnerParVersion(locales, lignes, table);
      const parId = new Map(locales.map((l) => [String(l.id), l]));
      const aStocker = [...ajoutes, ...remplaces].map((l) => ligneAStocker(l, parId.get(l.id)));
      // A legacy row kept under the number its id spells moves to its text id.
      const heritees = remplaces.map((l) => parId.get(l.id)?.id).filter((id) => typeof id === 'number');
      if (heritees.length > 0) await t.bulkDelete(heritees as unknown as string[]);
      await t.bulkPut(aStocker as unknown as FicheStockee[]);
      bilan.ajoutes += ajoutes.length;
      bilan.remplaces += remplaces.length;
      bilan.conflits.push(...conflits);
    });
  }
  return bilan;
}

export interface IssueImportPaquet {
  message: string;
  /** Conflicts to append to the root's waiting list. */
  conflits: ConflitSync[];
}

/**
 * The Équipe screen's file field: reads the chosen package and imports it under `utilisateur`.
 * Answers null when no file was chosen; otherwise the message line and the conflicts. The caller
 * then recounts the records in either case: a failure part-way keeps what was already stored.
 */
export async function importerPaquetSync(
  evenement: { currentTarget: { files: FileList | null; value: string } },
  utilisateur: string,
): Promise<IssueImportPaquet | null> {
  const champ = evenement.currentTarget;
  const fichier = champ.files?.[0];
  // Emptied at once, so that choosing the same file again fires a change.
  champ.value = '';
  if (!fichier) return null;
  try {
    const paquet = lirePaquetSync(await lireFichierTexte(fichier));
    const b = await appliquerPaquetSync(paquet, utilisateur);
    return {
      message:
        `Synchronisation : ${b.ajoutes} ajouté(s), ${b.remplaces} mis à jour, ${b.supprimes} supprimé(s), ` +
        `${b.conflits.length} conflit(s) à arbitrer.`,
      conflits: b.conflits,
    };
  } catch {
    return { message: MESSAGE_PAQUET_INVALIDE, conflits: [] };
  }
}
