// Values computed from records: key figures, the computed balance and the generated codes.
import type { ValeursFiche } from './types';

/** Status that no option offers but an imported CSV row can carry: left out of sums, still counted. */
export const STATUT_ANNULE = 'Annulée';

/**
 * A stored value as a number: numbers as they are, texts read as a decimal number; empty, missing,
 * unreadable and infinite values count as 0, so one bad imported cell cannot turn a total into NaN.
 */
export function lireNombre(valeur: unknown): number {
  let n: number;
  if (typeof valeur === 'number') n = valeur;
  else if (typeof valeur === 'string') n = valeur.trim() === '' ? 0 : Number(valeur);
  else return 0;
  return Number.isFinite(n) ? n : 0;
}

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
export const MOUVEMENTS_ENTRANTS: readonly string[] = [
  'Contribution caisse solidarité',
  'Cotisation mensuelle du club',
  'Remboursement avance solidaire',
];
export const MOUVEMENTS_SORTANTS: readonly string[] = ["Avance d'urgence coup dur", 'Soutien événement familial'];

/** Incoming movement: one of the incoming options; a text outside the options (CSV import) is
 * incoming when it speaks of an "entrée". */
export function estMouvementEntrant(typeMouvement: unknown): boolean {
  const texte = String(typeMouvement ?? '');
  if (MOUVEMENTS_ENTRANTS.includes(texte)) return true;
  if (MOUVEMENTS_SORTANTS.includes(texte)) return false;
  return texte.toLowerCase().includes('entr');
}
