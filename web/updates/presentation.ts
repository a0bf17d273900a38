// Texts and figures the updates screen builds from data: dates, sizes, progress, counts.
import { formerDateFr } from '../forms/dates';

const OCTETS_PAR_MO = 1_048_576;

/** Bytes as megabytes, rounded to two decimals. */
export function moDepuisOctets(octets: number): number {
  return Math.round((octets / OCTETS_PAR_MO) * 100) / 100;
}

/** A number of megabytes written the French way ("1,25"). */
export function texteMo(mo: number, decimales?: number): string {
  const arrondi = decimales === undefined ? String(mo) : mo.toFixed(decimales);
  return arrondi.replace('.', ',');
}

/** " · Dernière vérification : JJ/MM/AAAA" (local time), or the offline-by-default note. */
export function texteDerniereVerification(instant: number | null): string {
  if (instant === null) return ' · 100 % hors ligne par défaut';
  const d = new Date(instant);
  if (Number.isNaN(d.getTime())) return ' · 100 % hors ligne par défaut';
  return ` · Dernière vérification : ${formerDateFr(d.getDate(), d.getMonth() + 1, d.getFullYear())}`;
}

/** " · Taille : 12,3 Mo" when the size is known, else "". */
export function texteTaille(octets: number): string {
  return octets > 0 ? ` · Taille : ${texteMo(octets / OCTETS_PAR_MO, 1)} Mo` : '';
}

export interface ProgressionMaj {
  pourcentage: number;
  moRecus: number;
  /** 0 when the size is not known. */
  moAttendus: number;
  etape: string;
}

/** "45 %", then " (1,5 Mo / 3 Mo)" or " (1,5 Mo)" once megabytes were received. */
export function texteProgression(p: ProgressionMaj): string {
  let texte = `${Math.round(p.pourcentage)} %`;
  if (p.moRecus > 0) {
    texte += ` (${texteMo(p.moRecus)} Mo`;
    if (p.moAttendus > 0) texte += ` / ${texteMo(p.moAttendus)} Mo`;
    texte += ')';
  }
  return texte;
}

/** The bar's filled width in percent: never narrower than 2, never past 100. */
export function largeurBarre(pourcentage: number): number {
  if (!Number.isFinite(pourcentage)) return 2;
  return Math.min(100, Math.max(2, pourcentage));
}

/** "1 point", "6 points". */
export function libellePoints(n: number): string {
  return `${n} point${n > 1 ? 's' : ''}`;
}

/** The first 16 characters of a digest and "…". */
export function empreinteCourte(empreinte: string): string {
  return `${empreinte.slice(0, 16)}…`;
}
