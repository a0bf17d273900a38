// The database's name and its one schema version, derived from the identity record and the module
// catalogue so that a module's indexes follow its definition.
import type { DefinitionModule } from '../modules/types';

/** "zorvel_" + the package id with every character outside ASCII letters and digits made "_". */
export function nomBase(identifiantPaquet: string): string {
  return 'zorvel_' + identifiantPaquet.replace(/[^A-Za-z0-9]/g, '_');
}

/** Tables every device has, whatever the catalogue holds. */
const SCHEMA_TABLES_FIXES = {
  comptes: 'id, identifiant, role, actif',
  parametres: 'cle',
  journal: 'id, horodatage, action, cible',
  meta: 'cle',
  formation: 'id, apprenant_id, module_id, etat',
} as const;

/** Index string of a module table: the metadata, then the first four list columns, without repeats. */
export function chaineIndexModule(module: Pick<DefinitionModule, 'colonnes'>): string {
  const noms = ['id', 'cree_le', 'est_exemple', 'est_formation', ...module.colonnes.slice(0, 4)];
  const vus: string[] = [];
  for (const nom of noms) if (nom !== '' && !vus.includes(nom)) vus.push(nom);
  return vus.join(', ');
}

/** Dexie's store definitions of schema version 1. */
export function schemaVersion1(
  modules: readonly Pick<DefinitionModule, 'table' | 'colonnes'>[],
): Record<string, string> {
  const schema: Record<string, string> = { ...SCHEMA_TABLES_FIXES };
  for (const m of modules) {
    if (m.table in schema) throw new Error(`Table de module en double ou réservée : ${m.table}`);
    schema[m.table] = chaineIndexModule(m);
  }
  return schema;
}
