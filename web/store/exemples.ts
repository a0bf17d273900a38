// Ready-made sample records: loaded into the module tables on request and erased again without
// touching real or training records. Only the run is journaled, not each sample.
import { modulesMetier } from '../modules/definitions';
import { EXEMPLES_MODULES } from '../modules/exemples';
import type { DefinitionModule } from '../modules/types';
import { baseLocale } from './base';
import { journaliser } from './journal';
import { isoMaintenant, type FicheStockee } from './types';

const idExemple = (module: Pick<DefinitionModule, 'id'>, position: number): string =>
  `ex-${module.id}-${position}`;

/**
 * Stores every sample whose id is free; an id already present, whatever it holds, is kept. The
 * checks, the writes and the journal entry share one transaction, so two quick runs (a double
 * click) cannot both find the ids free: the second waits and counts 0.
 */
export function genererExemples(utilisateur: string): Promise<number> {
  const tables = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  return baseLocale.transaction('rw', [...tables, baseLocale.journal, baseLocale.meta], async () => {
    const maintenant = isoMaintenant();
    let crees = 0;
    for (const [n, module] of modulesMetier.entries()) {
      const table = tables[n];
      const exemples = EXEMPLES_MODULES[module.id];
      const ids = exemples.map((_, i) => idExemple(module, i + 1));
      const presents = await table.bulkGet(ids);
      const lignes: FicheStockee[] = [];
      for (const [i, exemple] of exemples.entries()) {
        if (presents[i] !== undefined) continue;
        const valeurs: Record<string, unknown> = { ...exemple };
        for (const champ of module.champs) {
          if (champ.type === 'calcule' && champ.calcule) valeurs[champ.cle] = champ.calcule(valeurs);
        }
        lignes.push({
          ...valeurs,
          id: ids[i],
          op_uuid: `op-${ids[i]}`,
          version_enregistrement: 1,
          cree_le: maintenant,
          modifie_le: maintenant,
          est_exemple: true,
          est_formation: false,
        });
      }
      await table.bulkPut(lignes);
      crees += lignes.length;
    }
    await journaliser(utilisateur, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${crees}`);
    return crees;
  });
}

/** Deletes the rows marked as samples (exactly true) and nothing else; leaves no tombstone. */
export async function effacerExemples(utilisateur: string): Promise<number> {
  let supprimes = 0;
  for (const module of modulesMetier) {
    const table = baseLocale.tableModule(module.table);
    const ids = (await table.toArray()).filter((l) => l.est_exemple === true).map((l) => l.id);
    await table.bulkDelete(ids);
    supprimes += ids.length;
  }
  await journaliser(utilisateur, 'EFFACEMENT_EXEMPLES', 'tous_modules', `nb=${supprimes}`);
  return supprimes;
}
