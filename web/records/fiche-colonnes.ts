// The record sheet's items: each field's short label and shown value, and whether it spans the
// sheet or shares a row with its neighbour.
import { optimiserLibellesChamps } from '../forms/etiquettes';
import { formaterValeur } from '../forms/valeurs';
import type { DefinitionChamp, ValeursFiche } from '../modules/types';

type ColonneFiche = 'full' | 'half';

interface ElementFiche {
  cle: string;
  terme: string;
  texte: string;
  estStatut: boolean;
  colonne: ColonneFiche;
}

/** A shown value longer than this takes a whole row. */
const LONGUEUR_MAX_DEMI = 26;

/**
 * Short values pair up in order; a long one (a text area, or more than 26 characters) spans the
 * row, and so does a short one left waiting before a long one or at the end.
 */
export function apparierColonnes(longs: readonly boolean[]): ColonneFiche[] {
  const colonnes: ColonneFiche[] = [];
  let enAttente: number | null = null;
  longs.forEach((long, i) => {
    if (long) {
      if (enAttente !== null) colonnes[enAttente] = 'full';
      enAttente = null;
      colonnes[i] = 'full';
    } else if (enAttente === null) {
      enAttente = i;
    } else {
      colonnes[enAttente] = 'half';
      colonnes[i] = 'half';
      enAttente = null;
    }
  });
  if (enAttente !== null) colonnes[enAttente] = 'full';
  return colonnes;
}

export function elementsFiche(champs: readonly DefinitionChamp[], fiche: ValeursFiche, devise: string): ElementFiche[] {
  const etiquettes = optimiserLibellesChamps(champs, devise);
  const textes = champs.map((c) => formaterValeur(c, fiche[c.cle], devise));
  const colonnes = apparierColonnes(champs.map((c, i) => c.type === 'textarea' || textes[i].length > LONGUEUR_MAX_DEMI));
  return champs.map((c, i) => ({
    cle: c.cle,
    terme: etiquettes[c.cle]?.label || c.libelle,
    texte: textes[i],
    estStatut: c.type === 'statut',
    colonne: colonnes[i],
  }));
}
