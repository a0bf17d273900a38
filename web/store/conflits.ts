// The write that settles a conflict on this device: the chosen row takes the stored row's place and
// its journal entry is written in the same transaction, so a failed entry leaves the row as it was
// (and the conflict waiting) instead of a change the journal never saw. The stored row must still be
// the one the dialog showed: a change that landed while the user was choosing is never written over.
import { baseLocale } from './base';
import { oublierConflit } from './conflits-attente';
import { estLigneAbsente, ligneStockeeDuConflit } from './cotes-conflit';
import { lireVersion } from './externe';
import { effacerAvecTombstones, lireLigneStockee, retirerTombstone } from './fiches';
import { journaliser } from './journal';
import type { ConflitSync } from './paquet-sync';
import type { FicheStockee } from './types';

export type ActionResolution = 'CONFLIT_RESOLU_LOCAL' | 'CONFLIT_RESOLU_DISTANT';

/** The stored row changed (or went) since the dialog showed it: nothing was written. */
export class ConflitDeplace extends Error {
  constructor(readonly courante: FicheStockee | undefined) {
    super('La fiche a changé pendant le choix.');
    this.name = 'ConflitDeplace';
  }
}

/** Same write: same op_uuid and same version (a missing row matches the absent row only). */
function memeEcriture(stockee: FicheStockee | undefined, montree: Readonly<Record<string, unknown>>): boolean {
  if (stockee === undefined) return estLigneAbsente(montree);
  return (
    stockee.op_uuid === montree.op_uuid &&
    lireVersion(stockee.version_enregistrement) === lireVersion(montree.version_enregistrement)
  );
}

/**
 * Settles `conflit`: puts `ligne` in place of the stored row of its id (also one an older version
 * kept under the number its id spells), with no other field set and the record's deletion mark
 * removed since it lives again, journals `action` on "table:id" with `details`, and forgets the
 * conflict if it was stored. A null `ligne` is the chosen side being a deletion: a stored row is
 * then deleted with its tombstone and the same entry, and nothing is written when none is stored.
 * Throws `ConflitDeplace` with the stored row when it is not the one the dialog showed.
 */
export async function ecrireResolutionConflit(
  conflit: ConflitSync,
  ligne: (Readonly<Record<string, unknown>> & { id: string }) | null,
  utilisateur: string,
  action: ActionResolution,
  details: string,
): Promise<void> {
  const table = baseLocale.tableModule(conflit.table);
  await baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async () => {
    const { stockee, cleHeritee } = await lireLigneStockee(table, conflit.id);
    if (!memeEcriture(stockee, ligneStockeeDuConflit(conflit))) throw new ConflitDeplace(stockee);
    if (ligne !== null) {
      await table.put(ligne as FicheStockee);
      if (cleHeritee !== null) await table.delete(cleHeritee as unknown as string);
      await retirerTombstone(conflit.table, conflit.id);
      await journaliser(utilisateur, action, `${conflit.table}:${conflit.id}`, details);
    } else if (stockee !== undefined) {
      await effacerAvecTombstones(conflit.table, [conflit.id], utilisateur);
      await journaliser(utilisateur, action, `${conflit.table}:${conflit.id}`, details);
    }
    await oublierConflit(conflit);
  });
}
