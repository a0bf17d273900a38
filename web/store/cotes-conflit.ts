// The two sides of a waiting conflict as the store and the dialog's rules both read them. Pure.
import type { ConflitSync } from './paquet-sync';

/** The conflict's side that is this device's stored row, as the dialog showed it. */
export const ligneStockeeDuConflit = (c: ConflitSync): Readonly<Record<string, unknown>> =>
  c.stockee === 'distant' ? c.distant : c.local;

/**
 * The row the dialog shows for a record no longer stored (or a deletion waiting): its id alone, and
 * the op_uuid of the deletion when it is a change, which names it among the waiting conflicts.
 */
export const ligneAbsente = (id: string, op?: string): Record<string, unknown> & { id: string } => (op ? { id, op_uuid: op } : { id });

export const estLigneAbsente = (l: Readonly<Record<string, unknown>>): boolean => Object.keys(l).every((k) => k === 'id' || k === 'op_uuid');

/** The conflict shown again after its stored side changed: that side becomes the row stored now. */
export function conflitAvecLigneCourante(c: ConflitSync, courante: Readonly<Record<string, unknown>> | undefined): ConflitSync {
  const ligne = courante ?? ligneAbsente(c.id);
  const { supprime, ...reste } = c;
  const suite: ConflitSync = c.stockee === 'distant' ? { ...reste, distant: ligne } : { ...reste, local: ligne };
  // What is known of a deletion still holds while one side is one.
  if (supprime && (estLigneAbsente(suite.local) || estLigneAbsente(suite.distant))) suite.supprime = supprime;
  return suite;
}

/**
 * The side of a conflict that is the change waiting for a choice, the other being the row it met: a
 * pulled change's or a package's row ("distant"); the form's values when a form met a moved row,
 * and the collaborator's own change on a collaborator's device ("local").
 */
export const coteEnAttente = (c: Pick<ConflitSync, 'local' | 'distant' | 'stockee' | 'source' | 'enBase'>) =>
  c.stockee === 'distant' || (c.source === 'wifi' && c.enBase !== true) ? c.local : c.distant;

/**
 * One waiting conflict's identity: its record and the write that waits. Two changes of one record
 * that met the same row are two conflicts: keyed by the row they met, one would replace the other
 * and its change would be lost.
 */
export function cleConflit(c: Pick<ConflitSync, 'table' | 'id' | 'local' | 'distant' | 'stockee' | 'source' | 'enBase'>): string {
  const op = coteEnAttente(c).op_uuid;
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
