// The alignment mode of the wide list: what a click or a double click targets, what a toolbar
// choice changes in the module's alignment preferences, and the toolbar's texts and marks.
import {
  alignementEffectif,
  alignerCellule,
  alignerColonne,
  changerDensite,
  compterAjustements,
  LIGNE_ENTETE,
  type AlignementHorizontal,
  type AlignementVertical,
  type Densite,
  type PreferencesAlignement,
} from '../documents/preferences';
import type { DefinitionModule } from '../modules/types';
import type { CibleAlignement } from './etat-ecran';

export type PorteeAlignement = 'cellule' | 'colonne';
export type ChoixAlignement = { h: AlignementHorizontal } | { v: AlignementVertical } | { pad: Densite };

const TEXTE_SANS_CIBLE = 'Cliquez sur une cellule du tableau';

/** The heading (row id "__header__", row 0) or the cell of the record `ligneId` at row `indexLigne`. */
export function cibleDe(
  config: Pick<DefinitionModule, 'champs'>,
  ligneId: string,
  colCle: string,
  estEntete: boolean,
  indexLigne: number,
): CibleAlignement {
  const libelleCol = config.champs.find((c) => c.cle === colCle)?.libelle || colCle;
  return estEntete
    ? { ligneId: LIGNE_ENTETE, colCle, estEntete: true, libelleCol, indexLigne: 0 }
    : { ligneId, colCle, estEntete: false, libelleCol, indexLigne };
}

export function texteCible(cible: CibleAlignement | null): string {
  if (!cible) return TEXTE_SANS_CIBLE;
  return cible.estEntete ? `En-tête · ${cible.libelleCol}` : `Ligne ${cible.indexLigne} · ${cible.libelleCol}`;
}

/** "Alignement", with " (n)" when the module has n adjustments. */
export function libelleBoutonAlignement(prefs: PreferencesAlignement): string {
  const n = compterAjustements(prefs);
  return n > 0 ? `Alignement (${n})` : 'Alignement';
}

/**
 * The preferences after a toolbar choice, or null when the choice does nothing (an alignment with no
 * target). Without a target a margin choice is the module's overall density.
 */
export function appliquerChoix(
  prefs: PreferencesAlignement,
  cible: CibleAlignement | null,
  portee: PorteeAlignement,
  choix: ChoixAlignement,
): PreferencesAlignement | null {
  if (!cible) return 'pad' in choix ? changerDensite(prefs, choix.pad) : null;
  return portee === 'colonne' ? alignerColonne(prefs, cible.colCle, choix) : alignerCellule(prefs, cible.ligneId, cible.colCle, choix);
}

/** The values the toolbar marks as current: the target's effective alignment, else left, middle and the density. */
export function valeursActives(
  prefs: PreferencesAlignement,
  cible: CibleAlignement | null,
  config: Pick<DefinitionModule, 'champs'>,
): { h: AlignementHorizontal; v: AlignementVertical; pad: Densite } {
  if (!cible) return { h: 'left', v: 'middle', pad: prefs.densiteGlobale };
  const type = config.champs.find((c) => c.cle === cible.colCle)?.type;
  return alignementEffectif(prefs, cible.ligneId, cible.colCle, type);
}
