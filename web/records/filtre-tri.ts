// What the record list shows: the status filter, the accent-blind search over every stored value and
// the column sort. The same list feeds the CSV export, the list document and "Tout sélectionner".
import { estChampMontant } from '../forms/valeurs';
import { lireNombre } from '../modules/calculs';
import type { DefinitionChamp, ValeursFiche } from '../modules/types';

export type SensTri = 'asc' | 'desc';

/** Status filter value that keeps every record. */
export const TOUS_STATUTS = 'TOUS';

export interface CriteresListe {
  recherche: string;
  filtreStatut: string;
  /** A field key, or "" to keep the load order. */
  triColonne: string;
  triSens: SensTri;
}

/** Decomposed, combining accents removed, lower case, trimmed: "  École " → "ecole". */
export function normaliserRecherche(texte: string): string {
  return texte.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim();
}

function texteValeur(valeur: unknown): string {
  if (valeur === null || valeur === undefined) return '';
  // Stored rows hold texts, numbers and flags; a nested value (a damaged or hand-made row) is not
  // searchable text, and String() of an object without prototype would throw.
  if (typeof valeur === 'object' || typeof valeur === 'function' || typeof valeur === 'symbol') return '';
  return String(valeur);
}

// A record's search text only changes with the record, and loads hand out new objects for every
// row, so it is worked out once per row rather than at every keystroke.
const textesRecherche = new WeakMap<object, string>();

/** Every stored value, metadata included, in the record's key order, joined by blanks and normalised. */
function texteRechercheFiche(fiche: ValeursFiche): string {
  let texte = textesRecherche.get(fiche);
  if (texte === undefined) {
    texte = normaliserRecherche(Object.values(fiche).map(texteValeur).join(' '));
    textesRecherche.set(fiche, texte);
  }
  return texte;
}

const collationFr = new Intl.Collator('fr');

/** JJ/MM/AAAA as AAAA-MM-JJ so that texts compare in date order; any other value as it is. */
export function cleTriDate(valeur: unknown): string {
  const texte = texteValeur(valeur);
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(texte);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}

type Comparaison = (a: ValeursFiche, b: ValeursFiche) => number;

function comparaisonColonne(cle: string, champ: DefinitionChamp | undefined): Comparaison {
  if (champ && (estChampMontant(champ.cle, champ.type) || champ.type === 'entier')) {
    // lireNombre never gives NaN: one unreadable cell would otherwise leave the order undefined.
    return (a, b) => lireNombre(a[cle]) - lireNombre(b[cle]);
  }
  if (champ?.type === 'date') {
    return (a, b) => {
      const x = cleTriDate(a[cle]);
      const y = cleTriDate(b[cle]);
      return x < y ? -1 : x > y ? 1 : 0;
    };
  }
  return (a, b) => collationFr.compare(texteValeur(a[cle]), texteValeur(b[cle]));
}

/**
 * The records kept by the status filter and the search, sorted by the chosen column. The sort is
 * stable in both directions: records that compare equal keep the load order.
 */
export function fichesFiltrees<F extends ValeursFiche>(
  fiches: readonly F[],
  criteres: CriteresListe,
  champs: readonly DefinitionChamp[],
): F[] {
  const recherche = normaliserRecherche(criteres.recherche);
  const statut = criteres.filtreStatut;
  const gardees = fiches.filter(
    (f) =>
      (statut === TOUS_STATUTS || texteValeur(f.statut) === statut) &&
      (recherche === '' || texteRechercheFiche(f).includes(recherche)),
  );
  if (criteres.triColonne === '') return gardees;
  const comparer = comparaisonColonne(
    criteres.triColonne,
    champs.find((c) => c.cle === criteres.triColonne),
  );
  const signe = criteres.triSens === 'desc' ? -1 : 1;
  // Array.prototype.sort is stable; the direction flips the comparison, not the array, so that
  // equal records stay in load order when descending too.
  return gardees.sort((a, b) => signe * comparer(a, b));
}

/** A click on a column title: the sorted column flips its direction, another one sorts ascending. */
export function basculerTri(
  tri: Pick<CriteresListe, 'triColonne' | 'triSens'>,
  cle: string,
): Pick<CriteresListe, 'triColonne' | 'triSens'> {
  if (tri.triColonne === cle) return { triColonne: cle, triSens: tri.triSens === 'asc' ? 'desc' : 'asc' };
  return { triColonne: cle, triSens: 'asc' };
}
