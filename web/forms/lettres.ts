// Amounts written out in French words, for receipts and record sheets.
import { DEVISE_PAR_DEFAUT, lireNombre } from './monnaie';

const UNITES = [
  'zéro',
  'un',
  'deux',
  'trois',
  'quatre',
  'cinq',
  'six',
  'sept',
  'huit',
  'neuf',
  'dix',
  'onze',
  'douze',
  'treize',
  'quatorze',
  'quinze',
  'seize',
  'dix-sept',
  'dix-huit',
  'dix-neuf',
] as const;

/** By first digit; seventy and ninety are built on sixty and eighty. */
const DIZAINES = [
  '',
  'dix',
  'vingt',
  'trente',
  'quarante',
  'cinquante',
  'soixante',
  'soixante',
  'quatre-vingt',
  'quatre-vingt',
] as const;

const MILLIARD = 1_000_000_000;
const MILLION = 1_000_000;

/** 0 to 99. `pluriel`: "quatre-vingts" may take its "s" (not before "mille"). */
function dizainesEnLettres(n: number, pluriel = true): string {
  if (n < 20) return UNITES[n];
  const d = Math.floor(n / 10);
  const u = n % 10;
  if (d === 7 || d === 9) return n === 71 ? 'soixante et onze' : `${DIZAINES[d]}-${UNITES[10 + u]}`;
  if (d === 8) return u === 0 ? (pluriel ? 'quatre-vingts' : 'quatre-vingt') : `quatre-vingt-${UNITES[u]}`;
  if (u === 0) return DIZAINES[d];
  if (u === 1) return `${DIZAINES[d]} et un`;
  return `${DIZAINES[d]}-${UNITES[u]}`;
}

/** 0 to 999. `pluriel`: "cents" and "quatre-vingts" may take their "s". */
function centainesEnLettres(n: number, pluriel = true): string {
  if (n < 100) return dizainesEnLettres(n, pluriel);
  const c = Math.floor(n / 100);
  const reste = n % 100;
  const tete = c === 1 ? 'cent' : `${UNITES[c]} cent${reste === 0 && pluriel ? 's' : ''}`;
  return reste === 0 ? tete : `${tete} ${dizainesEnLettres(reste, pluriel)}`;
}

/** Words of the whole part of n, "moins " in front when negative. */
export function nombreEnLettres(n: number): string {
  const v = Math.trunc(Math.abs(n));
  if (!Number.isFinite(v) || v === 0) return 'zéro';
  // Subtracting the remainder first keeps each division exact for every whole double.
  const bas = v % MILLIARD;
  const milliards = (v - bas) / MILLIARD;
  const millions = Math.floor(bas / MILLION);
  const milliers = Math.floor((bas % MILLION) / 1000);
  const unites = bas % 1000;
  const parties: string[] = [];
  if (milliards > 0) {
    // A thousand milliards and more: the milliard count is itself a number ("mille milliards").
    const mots = milliards < 1000 ? centainesEnLettres(milliards, true) : nombreEnLettres(milliards);
    parties.push(`${mots} milliard${milliards > 1 ? 's' : ''}`);
  }
  if (millions > 0) parties.push(`${centainesEnLettres(millions, true)} million${millions > 1 ? 's' : ''}`);
  if (milliers === 1) parties.push('mille');
  else if (milliers > 1) parties.push(`${centainesEnLettres(milliers, false)} mille`);
  if (unites > 0) parties.push(centainesEnLettres(unites, true));
  return (n < 0 ? 'moins ' : '') + parties.join(' ');
}

function motsDevise(devise: string | null | undefined = DEVISE_PAR_DEFAUT, pluriel = true): string {
  const d = String(devise ?? DEVISE_PAR_DEFAUT)
    .trim()
    .toUpperCase();
  if (d === 'CDF') return pluriel ? 'francs congolais' : 'franc congolais';
  if (d === 'EUR' || d === '€') return pluriel ? 'euros' : 'euro';
  if (d === 'USD' || d === '$') return pluriel ? 'dollars américains' : 'dollar américain';
  return pluriel ? 'francs CFA' : 'franc CFA';
}

/** "Deux cent mille francs CFA": the amount rounded as money is (1.5 → deux), in words, capitalised. */
export function montantEnLettres(montant: unknown, devise: string | null | undefined = DEVISE_PAR_DEFAUT): string {
  const n = Math.round(lireNombre(montant)) + 0;
  const texte = `${nombreEnLettres(n)} ${motsDevise(devise, Math.abs(n) > 1)}`;
  return texte.charAt(0).toUpperCase() + texte.slice(1);
}
