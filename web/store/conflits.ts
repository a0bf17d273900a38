// The write that settles a sync package's conflict: the chosen row takes the stored row's place and
// its journal entry is written in the same transaction, so a failed entry leaves the row as it was
// (and the conflict waiting) instead of a change the journal never saw.
import { baseLocale } from './base';
import { lireLigneStockee } from './fiches';
import { journaliser } from './journal';
import type { FicheStockee } from './types';

export type ActionResolution = 'CONFLIT_RESOLU_LOCAL' | 'CONFLIT_RESOLU_DISTANT';

/**
 * Puts `ligne` in place of the stored row of its id (also one an older version kept under the
 * number its id spells), with no tombstone change and no other field set, and journals `action`
 * on "table:id" with `details`.
 */
export async function ecrireResolutionConflit(
  nomTable: string,
  ligne: Readonly<Record<string, unknown>> & { id: string },
  utilisateur: string,
  action: ActionResolution,
  details: string,
): Promise<void> {
  const table = baseLocale.tableModule(nomTable);
  await baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async () => {
    const { cleHeritee } = await lireLigneStockee(table, ligne.id);
    await table.put(ligne as FicheStockee);
    if (cleHeritee !== null) await table.delete(cleHeritee as unknown as string);
    await journaliser(utilisateur, action, `${nomTable}:${ligne.id}`, details);
  });
}
