// How a record is named where the list has no room for its columns.
import type { DefinitionModule, ValeursFiche } from '../modules/types';

const texte = (valeur: unknown): string =>
  valeur === null || valeur === undefined || typeof valeur === 'object' ? '' : String(valeur).trim();

/**
 * The record's reference: the first value, in the record's key order, whose key begins with
 * "numero", "reference" or "code" and that is not blank; "" when there is none.
 */
function referenceExplicite(fiche: ValeursFiche): string {
  for (const [cle, valeur] of Object.entries(fiche)) {
    if (!/^(numero|reference|code)/.test(cle)) continue;
    const t = texte(valeur);
    if (t !== '') return t;
  }
  return '';
}

/** The value of the module's first list column, else the record's id: what a row's check box names. */
export function valeurPremiereColonne(config: Pick<DefinitionModule, 'colonnes'>, fiche: ValeursFiche): string {
  return texte(fiche[config.colonnes[0]]) || texte(fiche.id);
}

/**
 * How the phone's row menu and its delete confirmation name a record: its reference, else, as the
 * list shows it, its first column; the internal id only when both are blank (an id read aloud
 * tells a person nothing).
 */
export function nomFiche(config: Pick<DefinitionModule, 'colonnes'>, fiche: ValeursFiche): string {
  return referenceExplicite(fiche) || valeurPremiereColonne(config, fiche);
}
