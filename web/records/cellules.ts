// What a list cell shows, in the wide and the phone table.
import { formaterMontant } from '../forms/monnaie';
import { estChampMontant, formaterValeur } from '../forms/valeurs';
import { lireNombre } from '../modules/calculs';
import type { DefinitionModule, TypeChamp } from '../modules/types';

/** One column of the wide list: a list column with its field's label and type. */
export interface ColonneListe {
  cle: string;
  libelle: string;
  type: TypeChamp;
  estMontant: boolean;
}

/** The six list columns; a key that is no field of the module shows its key as title, as text. */
export function colonnesListe(config: Pick<DefinitionModule, 'colonnes' | 'champs'>): ColonneListe[] {
  return config.colonnes.map((cle) => {
    const champ = config.champs.find((c) => c.cle === cle);
    const type: TypeChamp = champ?.type ?? 'texte';
    return { cle, libelle: champ?.libelle ?? cle, type, estMontant: estChampMontant(cle, type) };
  });
}

const estVide = (valeur: unknown) => valeur === null || valeur === undefined || String(valeur).trim() === '';

/**
 * A cell's text: money as an amount in the currency (an empty or unreadable value counts 0), any
 * other value as lists write it. An empty value gives "" where `vide` asks for it (the wide table),
 * else the dash of the other lists.
 */
export function texteCellule(
  colonne: Pick<ColonneListe, 'cle' | 'type' | 'estMontant'>,
  valeur: unknown,
  devise: string,
  vide: 'rien' | 'tiret' = 'tiret',
): string {
  if (colonne.estMontant) return formaterMontant(lireNombre(valeur), devise);
  if (vide === 'rien' && estVide(valeur)) return '';
  // Values are texts, numbers and flags; anything else a damaged row may hold is not shown.
  if (typeof valeur === 'object' && valeur !== null) return vide === 'rien' ? '' : '—';
  return formaterValeur({ cle: colonne.cle, type: colonne.type }, valeur, devise);
}
