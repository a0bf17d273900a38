// The one reader of module rows that come from outside this device: a restored backup, a sync
// package, a CSV file, a collaborator's change. Such rows may have been made by an older version,
// edited by hand or forged, so their metadata is read here into the shapes the store relies on
// before anything is stored or compared.
import { estObjet } from '../valeurs';

/**
 * A row from outside, its metadata read: `id` is text; `version_enregistrement`, `est_exemple` and
 * `est_formation` are a whole number and booleans when the row has them (a row that lacks one keeps
 * lacking it, so a restored row is the stored row again); other fields are kept as they came.
 */
export type FicheExterne = { [cle: string]: unknown } & {
  id: string;
  version_enregistrement?: number;
  est_exemple?: boolean;
  est_formation?: boolean;
};

/**
 * A record id as text: a non-empty text as it is, a finite number as its decimal text (a file may
 * carry numeric ids); anything else (missing, empty, an object, a boolean) gives null.
 */
export function lireIdExterne(valeur: unknown): string | null {
  if (typeof valeur === 'string') return valeur === '' ? null : valeur;
  if (typeof valeur === 'number' && Number.isFinite(valeur)) return String(valeur);
  return null;
}

const MOTIF_VERSION = /^[0-9]+(?:[.,][0-9]*)?$/;

/**
 * A version as a positive whole number: a number or a numeric text, fractions floored ("7" → 7,
 * 2.5 → 2). Anything else, and values beyond exact integers, give 0 ("no version"): a version cannot
 * be negative, and one too large to add 1 to would win every later merge.
 */
export function lireVersion(valeur: unknown): number {
  let n = NaN;
  if (typeof valeur === 'number') n = valeur;
  else if (typeof valeur === 'string' && MOTIF_VERSION.test(valeur.trim())) n = Number(valeur.trim().replace(',', '.'));
  if (!Number.isFinite(n) || n < 1) return 0;
  const entier = Math.floor(n);
  return entier < Number.MAX_SAFE_INTEGER ? entier : 0;
}

/** A flag as a boolean: true, "true", 1 and "1" are set; everything else is not. */
export function lireDrapeau(valeur: unknown): boolean {
  return valeur === true || valeur === 1 || valeur === 'true' || valeur === '1';
}


/**
 * Reads one row from outside. Returns null when it is not an object or has no usable id; otherwise a
 * copy with `id` as text and, where the row has them, `version_enregistrement` as a whole number (0
 * when unreadable) and `est_exemple` / `est_formation` as booleans. Every other field, and the
 * order of the fields, is kept as it came.
 */
export function lireFicheExterne(brut: unknown): FicheExterne | null {
  if (!estObjet(brut)) return null;
  const id = lireIdExterne(brut.id);
  if (id === null) return null;
  const fiche: FicheExterne = { ...brut, id };
  if ('version_enregistrement' in brut) fiche.version_enregistrement = lireVersion(brut.version_enregistrement);
  if ('est_exemple' in brut) fiche.est_exemple = lireDrapeau(brut.est_exemple);
  if ('est_formation' in brut) fiche.est_formation = lireDrapeau(brut.est_formation);
  return fiche;
}

/**
 * The key a legacy row may still be stored under when its id is a number's text ("5" → 5): IndexedDB
 * orders the number 5 and the text "5" as two different keys.
 */
export function cleNumeriqueHeritee(id: string): number | null {
  const n = Number(id);
  return id !== '' && Number.isFinite(n) && String(n) === id ? n : null;
}

