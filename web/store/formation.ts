// Training results: the best mark of each learner for each module, with its certificate reference,
// in the `formation` table. Rows stay on the device that runs the course; nothing else reads them.
import { baseLocale, type LigneLibre } from './base';

export type EtatFormation = 'reussi' | 'en_cours';

/** One row of `formation` (a type, not an interface, so that it is a table row as it stands). */
export type ResultatFormation = {
  /** The learner, "::" and the module id. */
  id: string;
  /** The account's full name: two accounts with one full name share their results. */
  apprenant_id: string;
  module_id: string;
  etat: EtatFormation;
  /** Best mark so far, out of 20. */
  note: number;
  /** JJ/MM/AAAA of the first pass; both dates are absent before any pass. */
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
};

/** What the screen keeps of a stored row; a field that is not of its type is left out. */
export interface ResultatModuleFormation {
  note?: number;
  dateReussite?: string;
  dateDelivrance?: string;
  reference?: string;
}

export function idResultatFormation(apprenant: string, moduleId: string): string {
  return `${apprenant}::${moduleId}`;
}

const texte = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

/** A mark read back: a number from 0 to 20, else none (a hand-edited row cannot claim a pass with 1e9). */
function noteLue(v: unknown): number | undefined {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= 20 ? v : undefined;
}

/** The stored row's fields the screen uses, each only when it has its type. */
export function lireResultatModule(ligne: LigneLibre): ResultatModuleFormation {
  const r: ResultatModuleFormation = {};
  const note = noteLue(ligne.note);
  if (note !== undefined) r.note = note;
  if (texte(ligne.date_reussite) !== undefined) r.dateReussite = texte(ligne.date_reussite);
  if (texte(ligne.date_delivrance) !== undefined) r.dateDelivrance = texte(ligne.date_delivrance);
  if (texte(ligne.reference) !== undefined) r.reference = texte(ligne.reference);
  return r;
}

const estDuModule = (ligne: LigneLibre, apprenant: string, moduleId?: string) =>
  ligne.apprenant_id !== undefined &&
  ligne.apprenant_id !== null &&
  String(ligne.apprenant_id) === apprenant &&
  typeof ligne.module_id === 'string' &&
  (moduleId === undefined || ligne.module_id === moduleId);

/** The learner's results by module id. Rows of other learners are not returned. */
export async function lireResultatsFormation(apprenant: string): Promise<Record<string, ResultatModuleFormation>> {
  const lignes = await baseLocale.formation.toArray();
  const resultats: Record<string, ResultatModuleFormation> = {};
  for (const ligne of lignes) {
    if (estDuModule(ligne, apprenant)) resultats[ligne.module_id as string] = lireResultatModule(ligne);
  }
  return resultats;
}

/**
 * Writes the learner's row for a module, worked out by `calculer` from the row stored now (none
 * before the first attempt). The read and the write share one transaction, so a best mark or a
 * first-pass date is never lost to an attempt marked against an older copy; any other row of the
 * same learner and module (a hand-edited id) is replaced. `calculer` must be synchronous.
 */
export function enregistrerResultatFormation(
  apprenant: string,
  moduleId: string,
  calculer: (precedent: ResultatModuleFormation | undefined) => ResultatFormation,
): Promise<ResultatFormation> {
  return baseLocale.transaction('rw', baseLocale.formation, async () => {
    const id = idResultatFormation(apprenant, moduleId);
    const lignes = (await baseLocale.formation.toArray()).filter((l) => estDuModule(l, apprenant, moduleId));
    const stockee = lignes.find((l) => l.id === id) ?? lignes[0];
    const ligne = calculer(stockee ? lireResultatModule(stockee) : undefined);
    const autres = lignes.map((l) => l.id).filter((autre): autre is string => typeof autre === 'string' && autre !== ligne.id);
    if (autres.length > 0) await baseLocale.formation.bulkDelete(autres);
    await baseLocale.formation.put(ligne);
    return ligne;
  });
}

/**
 * Training records per module table: rows whose `est_formation` is true. Booleans are not
 * IndexedDB keys, so the flag's index cannot be asked for them; the rows are filtered. A table the
 * catalogue does not know counts 0.
 */
export async function compterFichesFormation(tables: readonly string[]): Promise<Record<string, number>> {
  const comptes = await Promise.all(
    tables.map((t) =>
      baseLocale.estTableModule(t)
        ? baseLocale.tableModule(t).filter((f) => f.est_formation === true).count()
        : Promise.resolve(0),
    ),
  );
  return Object.fromEntries(tables.map((t, i) => [t, comptes[i]]));
}
