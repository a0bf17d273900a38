// The owner's records for the LAN client's measurements: 2,000 per module, filled as a user would.
import { modulesMetier, type DefinitionChamp, type DefinitionModule } from '../../web/modules/definitions';

export const LIGNES = 2000;

/** `n` records of a module (2,000 by default), each field filled as a user would (texts of the field's length class). */
export function lignes(module: DefinitionModule, n = LIGNES) {
  const valeur = (champ: DefinitionChamp, i: number): unknown => {
    switch (champ.type) {
      case 'date':
        return `${String(1 + (i % 28)).padStart(2, '0')}/03/2026`;
      case 'montant':
      case 'entier':
        return (i * 1375) % 250000;
      case 'select':
      case 'statut':
        return champ.options?.[i % champ.options.length] ?? '';
      case 'textarea':
        return `Notes de la fiche ${i} : rencontre mensuelle, besoins en trésorerie et mise en relation.`;
      default:
        return `${champ.libelle} ${i}`;
    }
  };
  return Array.from({ length: n }, (_, i) => ({
    ...Object.fromEntries(module.champs.map((c) => [c.cle, valeur(c, i)])),
    id: `${module.table}-${String(i).padStart(5, '0')}`,
    version_enregistrement: 1 + (i % 7),
    op_uuid: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
    cree_le: '2026-01-02T08:00:00.000Z',
    modifie_le: '2026-03-07T09:05:01.042Z',
    est_formation: false,
  }));
}

/** The five module tables, `n` records each (2,000 by default). */
export const tablesCompletes = (n = LIGNES) => Object.fromEntries(modulesMetier.map((m) => [m.table, lignes(m, n)]));
