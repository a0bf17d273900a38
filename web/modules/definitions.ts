// The catalogue of business modules, in menu order: the order in which the schema, the samples, the
// dashboard, the backups and the collaborators' snapshot walk the modules.
import { MODULE_MEMBRES } from './membres';
import { MODULE_MENTORAT } from './mentorat';
import { MODULE_OPPORTUNITES } from './opportunites';
import { MODULE_RENCONTRES } from './rencontres';
import { MODULE_SOLIDARITE } from './solidarite';
import type { DefinitionModule } from './types';

export type {
  DefinitionChamp,
  DefinitionModule,
  FicheExemple,
  IdModule,
  Indicateur,
  TypeChamp,
  ValeursFiche,
} from './types';
export { MODULE_MEMBRES, MODULE_MENTORAT, MODULE_OPPORTUNITES, MODULE_RENCONTRES, MODULE_SOLIDARITE };
export { lireNombre, resteAPayer, STATUT_ANNULE } from './calculs';

export const modulesMetier: readonly DefinitionModule[] = [
  MODULE_MEMBRES,
  MODULE_OPPORTUNITES,
  MODULE_MENTORAT,
  MODULE_RENCONTRES,
  MODULE_SOLIDARITE,
];

/** The definition of a module id, or undefined for an id outside the catalogue (a name from outside). */
export function trouverModule(id: string): DefinitionModule | undefined {
  return modulesMetier.find((m) => m.id === id);
}

export { estIdModule, tablesModules } from './catalogue';
