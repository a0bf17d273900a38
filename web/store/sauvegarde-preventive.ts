// The copy of every business record kept in the database before an update is installed, so a
// failed or unwanted update never costs the club its records.
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { baseLocale } from './base';
import { journaliser } from './journal';
import { isoMaintenant, type FicheStockee } from './types';

export const CLE_SAUVEGARDE_PREVENTIVE = 'sauvegarde_preventive_avant_maj';

/** The copy of the business records kept in `meta` before an update. */
export interface SauvegardePreventive {
  cree_le_utc: string;
  version_avant_maj: string;
  identifiant_paquet: string;
  total_fiches: number;
  structure: unknown;
  comptes_nb: number;
  tables: Record<string, FicheStockee[]>;
}

/**
 * Copies every row of the five module tables (samples and training records included), the
 * organisation settings and the number of accounts into one `meta` row, replacing the last copy, and
 * journals it. The copy and its journal entry commit together. Rejects when the database fails.
 */
export async function sauvegardePreventive(
  utilisateur = 'proprietaire',
): Promise<{ ok: true; totalFiches: number; horodatageIso: string }> {
  const horodatageIso = isoMaintenant();
  const tablesModules = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  return baseLocale.transaction(
    'rw',
    [...tablesModules, baseLocale.parametres, baseLocale.comptes, baseLocale.meta, baseLocale.journal],
    async () => {
      const tables: Record<string, FicheStockee[]> = {};
      let totalFiches = 0;
      for (const table of tablesModules) {
        const lignes = await table.toArray();
        tables[table.name] = lignes;
        totalFiches += lignes.length;
      }
      const structure = await baseLocale.parametres.get('structure');
      const copie: SauvegardePreventive = {
        cree_le_utc: horodatageIso,
        version_avant_maj: identiteApplication.version,
        identifiant_paquet: identiteApplication.identifiantPaquet,
        total_fiches: totalFiches,
        structure: structure ? structure.valeur : null,
        comptes_nb: await baseLocale.comptes.count(),
        tables,
      };
      await baseLocale.meta.put({ cle: CLE_SAUVEGARDE_PREVENTIVE, valeur: copie });
      await journaliser(
        utilisateur,
        'SAUVEGARDE_PREVENTIVE_MAJ',
        identiteApplication.version,
        `${totalFiches} fiche(s) protégées`,
      );
      return { ok: true as const, totalFiches, horodatageIso };
    },
  );
}

