// Amounts written as whole grouped numbers; the countries and their currency are in pays.ts.
import { DEVISE_PAR_DEFAUT } from './pays';

export { DEVISE_PAR_DEFAUT, libellePays, paysDisponibles, trouverPays, type PaysDevise } from './pays';

/** Blanks that group thousands: ordinary, no-break (U+00A0) and narrow no-break (U+202F) spaces. */
const BLANCS_GROUPE = /[ \u00a0\u202f]/g;

/**
 * Digits with at most one decimal mark ("," or "."), an optional sign in front. No exponent and no
 * hexadecimal, binary or octal prefix: "1e3" or "0x10" in a cell is a typing slip, not a number.
 */
const MOTIF_NOMBRE = /^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$/;

/**
 * The one reader of amounts and counts, whether stored, imported or typed: a finite number stays
 * itself; a text is trimmed, its group blanks removed and "," or "." taken as the decimal mark, so
 * "60 000", "60\u202f000" and "1 234,5" read as they are written. Anything else (empty text,
 * letters, a second mark, a currency after the digits, another type) gives null.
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

/** At most this many decimals are written: the binary remainder of 1000.1 is not a digit anyone typed. */
const DECIMALES_ECRITES = 6;

/** The digits after the decimal comma of a finite number ("" for a whole one), trailing zeros dropped. */
export function decimalesDe(n: number): string {
  const absolu = Math.abs(n);
  const fraction = (absolu - Math.trunc(absolu)).toFixed(DECIMALES_ECRITES);
  // toFixed may round 0.9999999 up to "1.000000": the integer part is then written one higher.
  return fraction.startsWith('0.') ? fraction.slice(2).replace(/0+$/, '') : '';
}

/**
 * A number as it is stored, in French: grouped digits and, when it has a fraction, a decimal comma
 * ("1 000,5", "-0,4", "3"). Nothing is rounded away, so what a list, a sheet or a document shows is
 * what the record holds.
 */
export function ecrireNombre(valeur: number, grouper = true): string {
  if (!Number.isFinite(valeur)) return '0';
  const decimales = decimalesDe(valeur);
  // A fraction that rounds to six zeros, or up to the next unit, is written as that whole number.
  const entier = decimales === '' ? Math.round(Math.abs(valeur)) : Math.trunc(Math.abs(valeur));
  const chiffres = grouper ? grouperMilliers(entier) : BigInt(entier).toString();
  const negatif = valeur < 0 && (entier !== 0 || decimales !== '');
  return `${negatif ? '-' : ''}${chiffres}${decimales ? `,${decimales}` : ''}`;
}

/**
 * An amount in the currency, as stored: "1 000 FCFA", "1 000,5 FCFA". Money fields hold whole
 * numbers; a fraction that older data or an import left is shown, never rounded into another sum.
 * Unreadable → 0.
 */
export function formaterMontant(valeur: unknown, devise: string = DEVISE_PAR_DEFAUT): string {
  return `${ecrireNombre(lireNombre(valeur))} ${devise}`;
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
