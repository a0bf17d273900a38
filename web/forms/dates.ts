// French business dates: stored and typed as "JJ/MM/AAAA" text, never as time stamps.

export const NOMS_MOIS = [
  'Janvier',
  'Février',
  'Mars',
  'Avril',
  'Mai',
  'Juin',
  'Juillet',
  'Août',
  'Septembre',
  'Octobre',
  'Novembre',
  'Décembre',
] as const;

/** Weekday heads; weeks start on Monday. */
export const JOURS_SEMAINE = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'] as const;

/** Range of the calendar's year list and of its ten-year steps. */
export const ANNEE_LISTE_MIN = 1920;
export const ANNEE_LISTE_MAX = 2050;

/** Range of years a valid date may carry. */
const ANNEE_MIN = 1900;
const ANNEE_MAX = 2100;

const MESSAGE_FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MESSAGE_MOIS = 'Le mois doit être compris entre 01 et 12.';
const MESSAGE_ANNEE = "L'année doit être comprise entre 1900 et 2100.";
const MESSAGE_JOUR = 'Le jour doit être compris entre 01 et 31.';
export const MESSAGE_OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';

type ResultatDate = { valide: true; iso: string } | { valide: false; erreur: string };
interface ResultatPartiel {
  valide: boolean;
  erreur?: string;
}
interface DateCalendrier {
  annee: number;
  /** 0 to 11. */
  mois: number;
  jour: number;
}

const deux = (n: number) => String(n).padStart(2, '0');

/** Explicit ASCII digits: `\d` would be the same in JavaScript, but the format is a contract. */
const MOTIF_DATE_FR = /^([0-9]{2})\/([0-9]{2})\/([0-9]{4})$/;
const MOTIF_ISO = /^([0-9]{4})-([0-9]{2})-([0-9]{2})/;

/** "JJ/MM/AAAA" of a day, month (1 to 12) and year. */
export function formerDateFr(jour: number, mois: number, annee: number): string {
  return `${deux(jour)}/${deux(mois)}/${String(annee).padStart(4, '0')}`;
}

/** Today's date in local time. */
export function dateDuJour(): string {
  const d = new Date();
  return formerDateFr(d.getDate(), d.getMonth() + 1, d.getFullYear());
}

/** Number of days of a month (1 to 12), Gregorian leap years. */
export function joursDansMois(annee: number, mois: number): number {
  // Day 0 of the next month is the last day of this one; UTC avoids any daylight-saving shift.
  // Date.UTC maps years 0 to 99 onto 1900 to 1999, so the year is set on its own.
  const d = new Date(0);
  d.setUTCFullYear(annee, mois, 0);
  return d.getUTCDate();
}

function dateExiste(annee: number, mois: number, jour: number): boolean {
  const d = new Date(Date.UTC(2000, mois - 1, jour));
  // Date.UTC maps years 0 to 99 onto 1900 to 1999; set the year explicitly.
  d.setUTCFullYear(annee, mois - 1, jour);
  return d.getUTCFullYear() === annee && d.getUTCMonth() === mois - 1 && d.getUTCDate() === jour;
}

export function validerDateFr(texte: string): ResultatDate {
  const c = String(texte ?? '').trim();
  const m = MOTIF_DATE_FR.exec(c);
  if (!m) return { valide: false, erreur: MESSAGE_FORMAT };
  const jour = Number(m[1]);
  const mois = Number(m[2]);
  const annee = Number(m[3]);
  if (mois < 1 || mois > 12) return { valide: false, erreur: MESSAGE_MOIS };
  if (annee < ANNEE_MIN || annee > ANNEE_MAX) return { valide: false, erreur: MESSAGE_ANNEE };
  if (!dateExiste(annee, mois, jour)) {
    return { valide: false, erreur: 'La date ' + c + " n'existe pas dans le calendrier." };
  }
  return { valide: true, iso: `${m[3]}-${m[2]}-${m[1]}` };
}

/** "AAAA-MM-JJ…" (a time after it is dropped) to "JJ/MM/AAAA"; any other text unchanged. */
export function isoVersDateFr(texte: string): string {
  const brut = String(texte ?? '');
  const m = MOTIF_ISO.exec(brut.trim());
  return m ? `${m[3]}/${m[2]}/${m[1]}` : brut;
}

/** Range [start, end) to select for a caret position: day, month or year. */
export function segmentDate(position: number): [number, number] {
  if (position <= 2) return [0, 2];
  if (position <= 5) return [3, 5];
  return [6, 10];
}

/** Masks what the user typed: at most eight digits, "/" re-inserted after the day and the month. */
export function masquerSaisieDate(brut: string): string {
  const texte = String(brut ?? '');
  if (MOTIF_ISO.test(texte.trim())) return isoVersDateFr(texte);
  const chiffres = texte.replace(/[^0-9]/g, '').slice(0, 8);
  if (chiffres.length <= 2) return chiffres;
  if (chiffres.length <= 4) return `${chiffres.slice(0, 2)}/${chiffres.slice(2)}`;
  return `${chiffres.slice(0, 2)}/${chiffres.slice(2, 4)}/${chiffres.slice(4)}`;
}

/** Validation while typing: only what the digits typed so far can already tell. */
export function validerDatePartielle(texte: string, obligatoire = false): ResultatPartiel {
  const c = String(texte ?? '').trim();
  if (c === '') return obligatoire ? { valide: false, erreur: MESSAGE_OBLIGATOIRE } : { valide: true };
  const chiffres = c.replace(/[^0-9]/g, '');
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return { valide: false, erreur: MESSAGE_JOUR };
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return { valide: false, erreur: MESSAGE_MOIS };
  }
  if (c.length === 10) {
    const r = validerDateFr(c);
    return r.valide ? { valide: true } : { valide: false, erreur: r.erreur };
  }
  return { valide: true };
}

/** Year, month (0 to 11) and day of a valid date, else of today. */
export function dateVersCalendrier(texte: string): DateCalendrier {
  const r = validerDateFr(texte);
  if (r.valide) {
    const [a, m, j] = r.iso.split('-').map(Number);
    return { annee: a, mois: m - 1, jour: j };
  }
  const d = new Date();
  return { annee: d.getFullYear(), mois: d.getMonth(), jour: d.getDate() };
}

/** Weekday of the 1st of a month (0 to 11), counted from Monday = 0. */
export function decalagePremierJour(annee: number, mois: number): number {
  const d = new Date(Date.UTC(2000, mois, 1));
  d.setUTCFullYear(annee, mois, 1);
  return (d.getUTCDay() + 6) % 7;
}
