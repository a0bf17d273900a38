// The phone list: three columns chosen from the module's six, their short titles and the totals row.
import { estChampMontant } from '../forms/valeurs';
import { lireNombre } from '../modules/calculs';
import type { DefinitionModule, TypeChamp, ValeursFiche } from '../modules/types';

type AlignementMobile = 'left' | 'center' | 'right';

/** One column of the phone list (not the form's phone column of the field packing). */
export interface ColonneMobile {
  cle: string;
  libelleCourt: string;
  /** The field's type; a column key that is not a field of the module reads as plain text. */
  type: TypeChamp;
  align: AlignementMobile;
  estMontant: boolean;
}

const sansAccents = (texte: string) => texte.normalize('NFD').replace(/[\u0300-\u036f]/g, '');

const DEBUTS_REFERENCE = ['n°', 'numero', 'reference', 'ref.'];
const LONGUEUR_MAX_TITRE = 12;

/** A field label cut for a phone column title: "Réf.", "Date", "Montant", or a short word of it. */
export function libelleCourtMobile(libelle: string): string {
  const texte = libelle.trim();
  const plie = sansAccents(texte).toLowerCase();
  if (DEBUTS_REFERENCE.some((d) => plie.startsWith(d))) return 'Réf.';
  if (plie.startsWith('date')) return 'Date';
  if (plie.startsWith('montant') || plie.startsWith('total')) return 'Montant';
  // Lengths in characters, not UTF-16 units, so an accented title is not cut one letter early.
  if ([...texte].length <= LONGUEUR_MAX_TITRE) return texte;
  const premierMot = texte.split(/\s+/u)[0];
  const longueur = [...premierMot].length;
  return longueur >= 3 && longueur <= LONGUEUR_MAX_TITRE ? premierMot : texte;
}

function colonneMobile(config: DefinitionModule, cle: string): ColonneMobile {
  const champ = config.champs.find((c) => c.cle === cle);
  const type: TypeChamp = champ?.type ?? 'texte';
  const estMontant = estChampMontant(cle, type);
  const align: AlignementMobile =
    estMontant || type === 'entier' ? 'right' : type === 'date' ? 'center' : 'left';
  return { cle, libelleCourt: libelleCourtMobile(champ?.libelle ?? cle), type, align, estMontant };
}

/**
 * The first list column, then the next ones in order, with the first money column after the first
 * always shown: it takes the third place when the order would leave it out.
 */
export function colonnesMobile(config: DefinitionModule): ColonneMobile[] {
  const toutes = config.colonnes.map((cle) => colonneMobile(config, cle));
  const [premiere, ...suivantes] = toutes;
  const montant = suivantes.find((c) => c.estMontant);
  const choisies = [premiere];
  for (const c of suivantes) {
    if (choisies.length === 3) break;
    if (c !== montant) choisies.push(c);
  }
  if (montant && !choisies.includes(montant)) {
    if (choisies.length === 3) choisies[2] = montant;
    else choisies.push(montant);
  }
  return choisies;
}

/**
 * Sums of the money columns over every shown record, samples included, rounded to the cent; null
 * in place of a column that is not money, and no totals at all without a record or a money column.
 */
export function totauxMobile(
  colonnes: readonly ColonneMobile[],
  fiches: readonly ValeursFiche[],
): (number | null)[] | null {
  if (fiches.length === 0 || !colonnes.some((c) => c.estMontant)) return null;
  return colonnes.map((c) => {
    if (!c.estMontant) return null;
    const somme = fiches.reduce((total, f) => total + lireNombre(f[c.cle]), 0);
    return Math.round(somme * 100) / 100;
  });
}

/**
 * The cells of the totals row after its first ("Total (n)"): a total spreads over the empty columns
 * before it, so that a large sum stays whole on a phone; trailing empty columns keep a cell each.
 * `indice` is the column the cell belongs to, `etendue` how many columns it covers.
 */
export function cellulesTotaux(totaux: readonly (number | null)[]): { indice: number; etendue: number }[] {
  const cellules: { indice: number; etendue: number }[] = [];
  let vides = 0;
  for (let i = 1; i < totaux.length; i++) {
    if (totaux[i] === null) {
      vides += 1;
      continue;
    }
    cellules.push({ indice: i, etendue: vides + 1 });
    vides = 0;
  }
  for (let i = totaux.length - vides; i < totaux.length; i++) cellules.push({ indice: i, etendue: 1 });
  return cellules;
}
