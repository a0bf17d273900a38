// The two sides of a waiting conflict as the store and the dialog's rules both read them. Pure.
import type { ConflitSync } from './paquet-sync';

/** The conflict's side that is this device's stored row, as the dialog showed it. */
export const ligneStockeeDuConflit = (c: ConflitSync): Readonly<Record<string, unknown>> =>
  c.stockee === 'distant' ? c.distant : c.local;

/** The row the dialog shows for a record no longer stored here: its id alone. */
export const ligneAbsente = (id: string): Record<string, unknown> & { id: string } => ({ id });

export const estLigneAbsente = (l: Readonly<Record<string, unknown>>): boolean => Object.keys(l).every((k) => k === 'id');

/** The conflict shown again after its stored side changed: that side becomes the row stored now. */
export function conflitAvecLigneCourante(c: ConflitSync, courante: Readonly<Record<string, unknown>> | undefined): ConflitSync {
  const ligne = courante ?? ligneAbsente(c.id);
  return c.stockee === 'distant' ? { ...c, distant: ligne } : { ...c, local: ligne };
}

/** One waiting conflict's identity: its record and the other side's write. */
export function cleConflit(c: Pick<ConflitSync, 'table' | 'id' | 'distant'>): string {
  const op = c.distant.op_uuid;
  return `${c.table}|${c.id}|${typeof op === 'string' ? op : ''}`;
}

/** The waiting list with new conflicts appended, each at most once (a stored one read again, a package imported twice). */
export function ajouterConflitsSansDoublon(liste: readonly ConflitSync[], nouveaux: readonly ConflitSync[]): ConflitSync[] {
  const vus = new Set(liste.map(cleConflit));
  const resultat = [...liste];
  for (const c of nouveaux) {
    const cle = cleConflit(c);
    if (vus.has(cle)) continue;
    vus.add(cle);
    resultat.push(c);
  }
  return resultat;
}
