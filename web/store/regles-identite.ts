// Whether a change made elsewhere may be written over the row stored here. A change names the row it
// was made from by the op_uuid of that row (`base_op`): it is written only over that very row.
// Version numbers come back (a deletion starts a record again at 1, a restore lowers them, a queued
// copy numbers itself), so they decide nothing where a `base_op` is known; changes from older pages
// and packages that name none keep the number rule. Pure.
import { lireVersion } from './externe';

/** A stored row's identity: the op_uuid of the write that produced it; "" when it has none as text. */
export const opDeLigne = (ligne: Readonly<Record<string, unknown>> | undefined | null): string =>
  typeof ligne?.op_uuid === 'string' ? ligne.op_uuid : '';

/**
 * What a change says about the row it was made from: its op_uuid (null for a new id, "" for a row
 * that had none), or, from an older peer, only the version number it started from (null: unknown).
 */
export type BaseChangement = { regle: 'identite'; op: string | null; force?: boolean } | { regle: 'numero'; version: number | null };

/**
 * - "deja": this very change is stored already (a pull received again, a resend): nothing to write;
 * - "appliquer": the change is made from the stored row (or follows it by the older rule);
 * - "conflit": the stored row moved, or went, since the change was made: a person chooses.
 */
export type DecisionChangement = 'deja' | 'appliquer' | 'conflit';

const lireVersionLigne = (ligne: Readonly<Record<string, unknown>>): number => lireVersion(ligne.version_enregistrement) || 1;

/**
 * An upsert carrying `op` made from `base`, against the stored row (none: the record is not here,
 * deleted or never received) and the record's tombstone here, if any. A text base over a missing
 * row is a deleted record: it never comes back without a person choosing, which `force` says (a
 * choice made in the dialog), and only over the very deletion that person saw, which the base then
 * names (the tombstone's op_uuid; "" for a deletion known without one). A deletion made since, here
 * or seen again after a host forgot the change, is a new question for a person. A null base is a
 * creation: written where no row and no deletion is, a conflict over another write's row or a
 * tombstone. The number rule writes over a missing row and over a row no newer than the base, as
 * older peers expect.
 */
export function decisionEcriture(
  stockee: Readonly<Record<string, unknown>> | undefined,
  op: string,
  base: BaseChangement,
  tombstone?: { readonly op_uuid?: unknown },
): DecisionChangement {
  if (stockee && op !== '' && opDeLigne(stockee) === op) return 'deja';
  if (base.regle === 'identite') {
    if (!stockee) {
      if (base.op === null) return tombstone ? 'conflit' : 'appliquer';
      const suppression = typeof tombstone?.op_uuid === 'string' ? tombstone.op_uuid : '';
      return base.force === true && base.op === suppression ? 'appliquer' : 'conflit';
    }
    return base.op !== null && opDeLigne(stockee) === base.op ? 'appliquer' : 'conflit';
  }
  if (!stockee || base.version === null) return 'appliquer';
  return lireVersionLigne(stockee) <= base.version ? 'appliquer' : 'conflit';
}

/**
 * A deletion made from `base`, against the stored row and whether this device holds the record's
 * tombstone. A record already gone with its tombstone is this deletion seen again; gone without one,
 * both sides wanted it gone. A stored row is deleted only when the deletion was made from it (a text
 * base naming another write is an edit the deletion never saw; a null base names no row, as the
 * host reads it); by the number rule, only when the row is no newer than a known base.
 */
export function decisionSuppression(
  stockee: Readonly<Record<string, unknown>> | undefined,
  tombstone: boolean,
  base: BaseChangement,
): DecisionChangement {
  if (!stockee) return tombstone ? 'deja' : 'appliquer';
  if (base.regle === 'identite') return base.op === null || opDeLigne(stockee) === base.op ? 'appliquer' : 'conflit';
  return base.version !== null && lireVersionLigne(stockee) <= base.version ? 'appliquer' : 'conflit';
}
