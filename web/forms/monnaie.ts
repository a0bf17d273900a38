// Amounts written as whole grouped numbers; the countries and their currency are in pays.ts.
import { DEVISE_PAR_DEFAUT } from './pays';

export { DEVISE_PAR_DEFAUT, libellePays, paysDisponibles, trouverPays, type PaysDevise } from './pays';

/**
 * One decimal number as a number reader takes it: a sign, digits with at most one point (".5" and
 * "5." included), an optional exponent. Nothing else: "Infinity", "0x10", "0b1" or "1_000" are read
 * by some readers but are never what a form, an import or another device stores as a figure.
 */
const MOTIF_DECIMAL = /^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$/;

/** The number a text holds when it is exactly one decimal number (`MOTIF_DECIMAL`) and finite, else null. */
export function nombreDecimal(texte: string): number | null {
  if (!MOTIF_DECIMAL.test(texte)) return null;
  const n = Number(texte);
  // Adding 0 turns -0 ("-0", "-1e-400") into 0.
  return Number.isFinite(n) ? n + 0 : null;
}

/**
 * The one reader of a stored amount or count, wherever the record came from (a form, a CSV file, a
 * backup, a sync package, another device through the host): a finite number stays itself; a text
 * loses every white-space character (the group blanks of "60 000", "60\u202f000" or a pasted tab),
 * its first "," becomes the decimal point, and it must then be one decimal number, exponent form
 * included ("2e3" is 2000, as a spreadsheet or another program may write it). Anything else (empty
 * text, letters, a second mark, a currency after the digits, a number past the finite range, another
 * type) gives null.
 */
export function analyserNombreStocke(valeur: unknown): number | null {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur + 0 : null;
  if (typeof valeur !== 'string') return null;
  return nombreDecimal(valeur.replace(/\s/g, '').replace(',', '.'));
}

/** `analyserNombreStocke`, with 0 for anything unreadable: one bad cell must not turn a total into NaN. */
export function lireNombre(valeur: unknown): number {
  return analyserNombreStocke(valeur) ?? 0;
}

/** Digits grouped by three with an ordinary blank (U+0020), as documents and lists print them. */
export function grouperMilliers(entier: number): string {
  // BigInt gives every digit of a whole double, where String() would switch to exponent notation.
  return BigInt(Math.abs(entier))
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

/**
 * An amount as the nearest whole number, halves upwards (2.5 → 3, -2.5 → -2). A number stays
 * itself; a text must be one decimal number as a whole ("2e3" included), so "12 500" (group blanks)
 * or "12a" reads as nothing and counts 0: the value formatting of the lists and documents reads
 * stored texts with `lireNombre` first.
 */
function arrondirMontant(valeur: unknown): number {
  let n: number | null = null;
  if (typeof valeur === 'number') n = valeur;
  else if (typeof valeur === 'string') n = nombreDecimal(valeur.trim());
  // Math.round rounds halves towards +∞; adding 0 turns -0 (from -0.4) into 0.
  return n !== null && Number.isFinite(n) ? Math.round(n) + 0 : 0;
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
