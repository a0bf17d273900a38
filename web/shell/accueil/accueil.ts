// What the home screen shows, worked out from the root's state.
import type { StructureOrganisation } from '../../documents/modele';
import { trouverPays } from '../../forms/monnaie';
import { modulesMetier } from '../../modules/definitions';
import { libelleRole, type DroitsRole } from '../../team/roles';

/** Records of all modules; a count that is not a finite number (none yet) adds nothing. */
export function totalFiches(comptages: Readonly<Record<string, number>>): number {
  return modulesMetier.reduce((total, m) => {
    const n = comptages[m.id];
    return total + (typeof n === 'number' && Number.isFinite(n) ? n : 0);
  }, 0);
}

/** The samples are offered on an empty database, on the owner's device, to an account that may write. */
export function offrirExemples(total: number, modeSecondaire: boolean, droits: Pick<DroitsRole, 'peutEcrire'>): boolean {
  return total === 0 && !modeSecondaire && droits.peutEcrire;
}

/** "République du Congo · FCFA": the country of the settings and their currency label. */
export function paysEtDevise(structure: Pick<StructureOrganisation, 'paysCode' | 'devise'>): string {
  return `${trouverPays(structure.paysCode).nom} · ${structure.devise}`;
}

/** The account's full name and role name, e.g. "Awa Diallo (Propriétaire)". */
export function sessionCompte(compte: { nom_complet?: string; identifiant?: string; role: string } | null): {
  nom: string;
  role: string;
} {
  return { nom: compte?.nom_complet || compte?.identifiant || '', role: libelleRole(compte?.role ?? '') };
}
