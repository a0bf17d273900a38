// Values a document must never break inside: amounts ("180 000 FCFA"), dates, times and references.
// The builders format nothing themselves; they only keep such values whole, on paper and on screen.

/** A grouped number (1 250 000, with decimals), or any number followed by a currency or "%". */
const MONTANT =
  /(?<![\p{L}\d])-?(?:\d{1,3}(?: \d{3})+(?:,\d+)?(?: (?:[A-Z]{2,5}|[€$%])(?![\p{L}\d]))?|\d+(?:,\d+)? (?:[A-Z]{2,5}|[€$%])(?![\p{L}\d]))/gu;
/** A date (JJ/MM/AAAA), a journal time (AAAA-MM-JJ hh:mm:ss) or a reference: one word holding a digit. */
const DATE_OU_HEURE = /^\d{2}\/\d{2}\/\d{4}$|^\d{4}-\d{2}-\d{2}(?: \d{2}:\d{2}(?::\d{2})?)?$/;
const REFERENCE = /^(?=[^\s]*\d)[\p{L}\d°#./_:-]{1,32}$/u;
const ESPACE_INSECABLE = '\u00a0';

/** The whole text is a date or a journal time. */
export function estDateOuHeure(texte: string): boolean {
  return DATE_OU_HEURE.test(texte.trim());
}

/** The whole text is one value to keep on one line (an amount, a date, a time or a reference). */
export function estValeurInsecable(texte: string): boolean {
  const t = texte.trim();
  if (t === '' || t.length > 40) return false;
  if (DATE_OU_HEURE.test(t) || REFERENCE.test(t)) return true;
  MONTANT.lastIndex = 0;
  const m = MONTANT.exec(t);
  return m !== null && m.index === 0 && m[0].length === t.length;
}

/** The text with the blanks inside its amounts made non-breaking (for the PDF's line breaker). */
export function lierMontants(texte: string): string {
  return texte.replace(MONTANT, (m) => m.replaceAll(' ', ESPACE_INSECABLE));
}

/** The text cut into runs, every second one (odd indexes) an amount to keep on one line. */
export function morceauxInsecables(texte: string): string[] {
  const morceaux: string[] = [];
  let debut = 0;
  for (const m of texte.matchAll(MONTANT)) {
    morceaux.push(texte.slice(debut, m.index), m[0]);
    debut = m.index + m[0].length;
  }
  morceaux.push(texte.slice(debut));
  return morceaux;
}

/** The text with every blank made non-breaking: a telephone number stays on one line ("+242 06 …"). */
export function sansCoupure(texte: string): string {
  return texte.replace(/ /g, ESPACE_INSECABLE);
}
