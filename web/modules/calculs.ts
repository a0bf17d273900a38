// Values computed from records: key figures, the computed balance and the generated codes.
import { lireNombre } from '../forms/monnaie';
import type { ValeursFiche } from './types';

export { lireNombre };

/** Status that no option offers but an imported CSV row can carry: left out of sums, still counted. */
export const STATUT_ANNULE = 'Annulée';

/** Amount still to settle: max(0, expected − paid). */
export function resteAPayer(valeurs: ValeursFiche): number {
  return Math.max(0, lireNombre(valeurs.montant_attendu) - lireNombre(valeurs.montant_verse));
}

const nonAnnulee = (f: ValeursFiche) => f.statut !== STATUT_ANNULE;

export function sommeHorsAnnulees(fiches: readonly ValeursFiche[], cle: string): number {
  return fiches.filter(nonAnnulee).reduce((total, f) => total + lireNombre(f[cle]), 0);
}

export function compterStatut(fiches: readonly ValeursFiche[], statut: string): number {
  return fiches.filter((f) => f.statut === statut).length;
}

/** "<PREFIX>-<local year>-<last four digits of the millisecond clock>", e.g. SEA-2026-0457. */
export function genererCodeHorodate(prefixe: string): string {
  const maintenant = Date.now();
  const annee = new Date(maintenant).getFullYear();
  return `${prefixe}-${annee}-${String(maintenant % 10000).padStart(4, '0')}`;
}

/** Fund movements that bring money in; the other two options of the field take money out. */
const MOUVEMENTS_ENTRANTS: readonly string[] = [
  'Contribution caisse solidarité',
  'Cotisation mensuelle du club',
  'Remboursement avance solidaire',
];
const MOUVEMENTS_SORTANTS: readonly string[] = ["Avance d'urgence coup dur", 'Soutien événement familial'];

/**
 * Lower case, without accents, curly apostrophes or surrounding and repeated blanks: how a typed or
 * imported option is compared with the field's options.
 */
function replier(texte: string): string {
  return texte
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[\u2019\u02bc]/g, "'")
    .replace(/\s+/g, ' ')
    .toLowerCase()
    .trim();
}

const ENTRANTS_REPLIES = new Set(MOUVEMENTS_ENTRANTS.map(replier));
const SORTANTS_REPLIES = new Set(MOUVEMENTS_SORTANTS.map(replier));

/** Words that name money coming in, accents folded: "entrée(s)", "entrant(e)(s)". */
const MOTS_ENTRANTS = new Set(['entree', 'entrees', 'entrant', 'entrante', 'entrants', 'entrantes']);

/**
 * Incoming movement: one of the three incoming options, however it is cased or accented (a CSV file
 * may hold them in lower case). A text outside the options is incoming only when one of its words is
 * "entrée(s)" or "entrant(e)(s)"; "Soutien entreprise sinistrée" or "entraide" pay out.
 */
export function estMouvementEntrant(typeMouvement: unknown): boolean {
  const texte = replier(typeof typeMouvement === 'string' ? typeMouvement : String(typeMouvement ?? ''));
  if (ENTRANTS_REPLIES.has(texte)) return true;
  if (SORTANTS_REPLIES.has(texte)) return false;
  return texte.split(/[^a-z0-9]+/).some((mot) => MOTS_ENTRANTS.has(mot));
}
