// What sits above the list: the key figures and the count line under the module's name.
import { formaterMontant } from '../forms/monnaie';
import type { DefinitionModule, ValeursFiche } from '../modules/types';

export const estExemple = (fiche: ValeursFiche): boolean => fiche.est_exemple === true;

/**
 * The records the key figures count: the shown ones without the samples as soon as one shown record
 * is real, so a club's first real entry is not drowned in the ready-made examples.
 */
function fichesPourIndicateurs<F extends ValeursFiche>(affichees: readonly F[]): readonly F[] {
  return affichees.some((f) => !estExemple(f)) ? affichees.filter((f) => !estExemple(f)) : affichees;
}

interface ValeurIndicateur {
  libelle: string;
  texte: string;
}

/** One card per key figure, in the definition's order: money in the currency, counts as plain numbers. */
export function valeursIndicateurs(
  config: Pick<DefinitionModule, 'indicateurs'>,
  affichees: readonly ValeursFiche[],
  devise: string,
): ValeurIndicateur[] {
  const fiches = fichesPourIndicateurs(affichees);
  return config.indicateurs.map((i) => {
    const valeur = i.formule(fiches);
    return { libelle: i.libelle, texte: i.estMontant ? formaterMontant(valeur, devise) : String(valeur) };
  });
}

/** What the list's live region says once a search or a filter has settled: the count, or that nothing matches. */
export function annonceResultats(nombre: number): string {
  return nombre === 0 ? 'Aucun résultat' : `${nombre} ${nombre <= 1 ? 'élément' : 'éléments'}`;
}

/** "3 éléments (exemples)", "1 élément · Lecture seule"… */

export function ligneComptage(affichees: readonly ValeursFiche[], peutEcrire: boolean): string {
  const n = affichees.length;
  let texte = `${n} ${n <= 1 ? 'élément' : 'éléments'}`;
  if (n > 0 && affichees.every(estExemple)) texte += ' (exemples)';
  if (!peutEcrire) texte += ' · Lecture seule';
  return texte;
}
