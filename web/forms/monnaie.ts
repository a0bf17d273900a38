// Amounts written as whole grouped numbers; the countries and their currency are in pays.ts.
import { DEVISE_PAR_DEFAUT } from './pays';

export { DEVISE_PAR_DEFAUT, libellePays, paysDisponibles, trouverPays, type PaysDevise } from './pays';

/** Blanks that group thousands: ordinary, no-break (U+00A0) and narrow no-break (U+202F) spaces. */
const BLANCS_GROUPE = /[ \u00a0\u202f]/g;

/**
 * Digits with at most one decimal mark ("," or "."), an optional sign in front. No exponent and no
 * hexadecimal, binary or octal prefix: "1e3" or "0x10" typed in a field is a slip, not a number. (A
 * CSV file is read apart, in web/records/csv.ts: a spreadsheet does write exponents.)
 */
const MOTIF_NOMBRE = /^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$/;

/**
 * The one reader of amounts and counts, whether stored or typed: a finite number stays itself; a
 * text is trimmed, its group blanks removed and "," or "." taken as the decimal mark, so "60 000",
 * "60\u202f000" and "1 234,5" read as they are written. Anything else (empty text, letters, a second
 * mark, a currency after the digits, another type) gives null.
 */
export function analyserNombre(valeur: unknown): number | null {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur + 0 : null;
  if (typeof valeur !== 'string') return null;
  const texte = valeur.trim().replace(BLANCS_GROUPE, '');
  if (!MOTIF_NOMBRE.test(texte)) return null;
  const n = Number(texte.replace(',', '.'));
  // Adding 0 turns -0 ("-0", "-0,0") into 0.
  return Number.isFinite(n) ? n + 0 : null;
}

/** `analyserNombre`, with 0 for anything unreadable: one bad cell must not turn a total into NaN. */
export function lireNombre(valeur: unknown): number {
  return analyserNombre(valeur) ?? 0;
}

/** Digits grouped by three with an ordinary blank (U+0020), as documents and lists print them. */
export function grouperMilliers(entier: number): string {
  // BigInt gives every digit of a whole double, where String() would switch to exponent notation.
  return BigInt(Math.abs(entier))
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

/** A whole decimal number as a text holds it: digits, one optional point, a sign in front. */
const MOTIF_DECIMAL = /^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)$/;

/**
 * An amount as the nearest whole number, halves upwards (2.5 → 3, -2.5 → -2). A number stays
 * itself; a text must be one decimal number as a whole, so "12 500" (group blanks) or "12a" reads
 * as nothing and counts 0: the value formatting of the lists and documents removes the blanks
 * first.
 */
function arrondirMontant(valeur: unknown): number {
  let n = Number.NaN;
  if (typeof valeur === 'number') n = valeur;
  else if (typeof valeur === 'string' && MOTIF_DECIMAL.test(valeur.trim())) n = Number(valeur.trim());
  // Math.round rounds halves towards +∞; adding 0 turns -0 (from -0.4) into 0.
  return Number.isFinite(n) ? Math.round(n) + 0 : 0;
}

/** "1 234 568 FCFA": the amount rounded to a whole number, digits grouped, then the currency label. */
export function formaterMontant(valeur: unknown, devise: string = DEVISE_PAR_DEFAUT): string {
  const n = arrondirMontant(valeur);
  return `${n < 0 ? '-' : ''}${grouperMilliers(n)} ${devise}`;
}

const formatsFr = new Map<number, Intl.NumberFormat>();

/**
 * A number in the French format (decimal comma, thousands grouped), at most `decimales` decimals.
 * The engine groups with U+202F or U+00A0 depending on its locale data; both become an ordinary
 * blank so the text reads the same in lists, documents and CSV files.
 */
export function formaterNombreFr(valeur: number, decimales = 0): string {
  let format = formatsFr.get(decimales);
  if (!format) {
    format = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: decimales, useGrouping: true });
    formatsFr.set(decimales, format);
  }
  return format.format(valeur).replace(/[\u00a0\u202f]/g, ' ');
}
