// The organisation settings row ("structure" in `parametres`): read as stored, and written together
// with its journal entry.
import { baseLocale } from './base';
import { journaliser } from './journal';
import { CLE_STRUCTURE } from './lecteurs-lan';

/** The stored settings as they are (any shape: a backup or an older version may have written them), or undefined. */
export async function lireStructureStockee(): Promise<unknown> {
  return (await baseLocale.parametres.get(CLE_STRUCTURE))?.valeur;
}

/**
 * Stores the settings and journals the change, naming the organisation, in one transaction: the
 * journal never tells of a save that did not happen, and a save never goes unrecorded.
 */
export async function ecrireStructure(structure: { nomOrganisme: string }, utilisateur: string): Promise<void> {
  await baseLocale.transaction('rw', [baseLocale.parametres, baseLocale.journal, baseLocale.meta], async () => {
    await baseLocale.parametres.put({ cle: CLE_STRUCTURE, valeur: structure });
    await journaliser(utilisateur, 'MAJ_PARAMETRES', CLE_STRUCTURE, structure.nomOrganisme);
  });
}
