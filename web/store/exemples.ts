// Ready-made sample records: loaded into the module tables on request and erased again without
// touching real or training records. Each row is its own write; only the run is journaled.
import { modulesMetier } from '../modules/definitions';
import type { DefinitionModule } from '../modules/types';
import { baseLocale } from './base';
import { journaliser } from './journal';
import { isoMaintenant, type FicheStockee } from './types';

export const idExemple = (module: Pick<DefinitionModule, 'id'>, position: number): string =>
  `ex-${module.id}-${position}`;

/** Stores every sample whose id is free; an id already present, whatever it holds, is kept. */
export async function genererExemples(utilisateur: string): Promise<number> {
  const maintenant = isoMaintenant();
  let crees = 0;
  for (const module of modulesMetier) {
    const table = baseLocale.tableModule(module.table);
    for (const [i, exemple] of module.exemples.entries()) {
      const id = idExemple(module, i + 1);
      if ((await table.get(id)) !== undefined) continue;
      const valeurs: Record<string, unknown> = { ...exemple };
      for (const champ of module.champs) {
        if (champ.type === 'calcule' && champ.calcule) valeurs[champ.cle] = champ.calcule(valeurs);
      }
      const ligne: FicheStockee = {
        ...valeurs,
        id,
        op_uuid: `op-${id}`,
        version_enregistrement: 1,
        cree_le: maintenant,
        modifie_le: maintenant,
        est_exemple: true,
        est_formation: false,
      };
      await table.put(ligne);
      crees++;
    }
  }
  await journaliser(utilisateur, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${crees}`);
  return crees;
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
