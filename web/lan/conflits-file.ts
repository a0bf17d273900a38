// The conflict dialog's entries on a collaborator's device, read from the queue's held changes: one
// per record, the collaborator's latest change of it against the host's row that refused the first.
// Nothing is merged away: the held changes stay queued until a person chooses. Pure.
import { estLigneAbsente, ligneAbsente } from '../store/cotes-conflit';
import { lireIdExterne } from '../store/externe';
import type { ConflitSync } from '../store/paquet-sync';
import { opDeLigne } from '../store/regles-identite';
import { cleFicheOperation, type MutationWifi } from './file-hors-ligne';

/** One waiting conflict per record of `auteur`'s held changes, in the order they were first held. */
export function conflitsDeLaFile(file: readonly MutationWifi[], auteur: string | null | undefined): ConflitSync[] {
  if (!auteur) return [];
  const parFiche = new Map<string, MutationWifi[]>();
  for (const op of file) {
    if (op.attente !== 'conflit' || op.auteur !== auteur) continue;
    const cle = cleFicheOperation(op);
    (parFiche.get(cle) ?? parFiche.set(cle, []).get(cle)!).push(op);
  }
  return [...parFiche.values()].map((retenues) => {
    const derniere = retenues[retenues.length - 1];
    const id = derniere.type === 'upsert' ? (lireIdExterne(derniere.record?.id) ?? '') : (derniere.id ?? '');
    // The host's row as it last refused one of them (a later hold, after "keep mine", is newer).
    const refus = [...retenues].reverse().find((o) => o.current !== undefined);
    const courante = refus?.current ?? null;
    const local = derniere.type === 'upsert' && derniere.record ? derniere.record : ligneAbsente(id, derniere.op_uuid);
    const conflit: ConflitSync = { table: derniere.table, id, local, distant: courante ?? ligneAbsente(id), source: 'wifi' };
    if (!courante && refus?.supprime) conflit.supprime = refus.supprime;
    else if (derniere.type === 'delete' && courante) conflit.supprime = { deleted_by: auteur, ...(derniere.cree_le !== '' && { deleted_at: derniere.cree_le }) };
    return conflit;
  });
}

/**
 * What "keep mine" names for a record: the row the dialog showed (its op_uuid), or when the record
 * was deleted there (`supprimee`), that deletion's op_uuid as the host gave it ("" when it gave none).
 * Naming the deletion, not "a new record", is what keeps the choice from being applied again over a
 * deletion made after it.
 */
export function choixSurLigne(conflit: Pick<ConflitSync, 'distant' | 'supprime'>): { base: string; supprimee: boolean } {
  if (!estLigneAbsente(conflit.distant)) return { base: opDeLigne(conflit.distant), supprimee: false };
  return { base: conflit.supprime?.op_uuid ?? '', supprimee: true };
}

export { estConflitDeFile } from './source-conflit';
