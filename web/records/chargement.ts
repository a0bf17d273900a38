// Where the list's records come from: the collaborator's working copy of the owner's tables, or the
// local database; most recently modified first either way.
import { lireFichesModule } from '../store/lecture-module';
import type { ValeursFiche } from '../modules/types';
import { estObjet } from '../valeurs';

/** A row the list holds: a stored record, or one of the owner's rows as the working copy has it. */
export type FicheListe = ValeursFiche;

/** The owner's tables as the collaborator's working copy holds them, by table name. */
export type TablesExternes = Readonly<Record<string, readonly unknown[] | undefined>>;

interface SourceFiches {
  table: string;
  modeFormation: boolean;
  tablesExternes?: TablesExternes;
}

const texteModifie = (fiche: FicheListe): string =>
  typeof fiche.modifie_le === 'string' ? fiche.modifie_le : '';

/** Newest `modifie_le` first, by text; a record without one comes last; ties keep their order. */
export function trierParModification<F extends FicheListe>(fiches: F[]): F[] {
  return fiches.sort((a, b) => {
    const x = texteModifie(a);
    const y = texteModifie(b);
    return x < y ? 1 : x > y ? -1 : 0;
  });
}

const estFiche = (valeur: unknown): valeur is FicheListe => estObjet(valeur);

/**
 * The module's rows of the working copy, training rows left out. The copy came over the network: a
 * table that is not a list gives no row, and an entry that is not an object is not a record.
 */
export function fichesDesTablesExternes(tables: TablesExternes, table: string): FicheListe[] {
  const lignes = Object.prototype.hasOwnProperty.call(tables, table) ? tables[table] : undefined;
  if (!Array.isArray(lignes)) return [];
  return lignes.filter(estFiche).filter((f) => f.est_formation !== true);
}

/** True when the list reads the working copy: on a collaborator's device outside training mode. */
export const litTablesExternes = (source: SourceFiches): boolean =>
  source.tablesExternes !== undefined && !source.modeFormation;

/** The module's records for the list, newest first. Rejects when the local database cannot be read. */
export async function lireFichesEcran(source: SourceFiches): Promise<FicheListe[]> {
  const fiches = litTablesExternes(source)
    ? fichesDesTablesExternes(source.tablesExternes!, source.table)
    : await lireFichesModule(source.table, source.modeFormation);
  return trierParModification(fiches);
}
