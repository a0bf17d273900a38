// The widths of the wide list's columns. Each row of that list is laid out on its own grid, so that
// the rows out of sight can skip style, layout and painting (a list of thousands of records then
// opens as fast as a screenful); the columns line up because every row gets the same tracks, worked
// out here from every value of the module as a table would: a column is never narrower than its
// widest unbreakable value or its title's longest word, and it shares the room left over in
// proportion to its widest value.
import { margesCelluleCss, alignementColonne, type PreferencesAlignement } from '../documents/preferences';
import { estValeurInsecable } from '../documents/insecables';
import type { FicheListe } from './chargement';
import { texteCellule, type ColonneListe } from './cellules';
import { estExemple } from './resume-liste';

/** Width in CSS pixels of a text in the cells' font, or in the titles' font when `titre`. */
export type MesureTexte = (texte: string, titre: boolean) => number;

export interface GabaritColonnes {
  /** One `grid-template-columns` track per list column, in order. */
  pistes: string[];
  /** The sum of the tracks' least widths, ticks and actions excluded. */
  largeurMin: number;
}

/** What the style sheet gives a text cell's content: at least 7 and at most 24 digits wide. */
const TEXTE_MIN_CH = 7;
const TEXTE_MAX_CH = 24;
/** Appended to the sorted column's title; counted for every column, so a sort moves no column. */
const MARQUE_TRI = ' [A-Z]';
/** A cell's left rule. */
const FILET_PX = 1;
/** The sample rows' tag before the first value: its text, padding and the space after it. */
const MARGE_BADGE_PX = 16 + 4;

/**
 * The width of the longest word of `texte`, at most `plafond`. A word of `longueurSure` characters
 * or more reaches the ceiling without being measured.
 */
function plusLongMot(texte: string, plafond: number, longueurSure: number, largeur: (t: string) => number): number {
  let plus = 0;
  for (const mot of texte.split(/\s+/)) {
    if (plus >= plafond) break;
    if (mot !== '') plus = Math.max(plus, mot.length >= longueurSure ? plafond : Math.min(plafond, largeur(mot)));
  }
  return plus;
}

/** The horizontal padding of a density, from its CSS shorthand ("6px 9px"). */
export function margeHorizontalePx(densite: keyof typeof margesCelluleCss): number {
  const [vertical, horizontal = vertical] = margesCelluleCss[densite].split(' ');
  return Number.parseFloat(horizontal);
}

/**
 * The tracks of `colonnes` for rows of `fiches`. A text value wraps between its words inside 7 to 24
 * digits, its longest word setting its column's least width; an amount, a date or a reference stays
 * on one line and sets its column's least width.
 */
export function gabaritColonnes(
  colonnes: readonly ColonneListe[],
  fiches: readonly FicheListe[],
  devise: string,
  alignements: PreferencesAlignement,
  mesurer: MesureTexte,
): GabaritColonnes {
  const chiffre = mesurer('0', false);
  const texteMin = TEXTE_MIN_CH * chiffre;
  const texteMax = TEXTE_MAX_CH * chiffre;
  // Long texts reach the widest a wrapping value may be without being measured: no glyph of the
  // cells' font is narrower than half a digit.
  const longueurSure = TEXTE_MAX_CH * 2;
  const largeurBadge = mesurer('EXEMPLE', true) + MARGE_BADGE_PX;
  let largeurMin = 0;
  const pistes = colonnes.map((c, i) => {
    const largeur = (texte: string) => mesurer(texte, false);
    let min = 0;
    let max = 0;
    for (const fiche of fiches) {
      const texte = texteCellule(c, fiche[c.cle], devise, 'rien');
      const badge = i === 0 && estExemple(fiche) ? largeurBadge : 0;
      if (c.estMontant || estValeurInsecable(texte)) {
        const l = largeur(texte);
        min = Math.max(min, l, badge);
        max = Math.max(max, l + badge);
      } else {
        // Text wraps between its words: the column is at least as wide as its longest word (up to
        // 24 digits, beyond which a word is broken inside), so no word is cut short of that.
        min = Math.max(min, texteMin, badge, plusLongMot(texte, texteMax, longueurSure, largeur));
        if (max < texteMax) {
          const l = texte.length >= longueurSure ? texteMax : Math.min(texteMax, Math.max(texteMin, largeur(texte)));
          max = Math.max(max, l + badge);
        }
      }
    }
    const mots = c.libelle.split(/\s+/).filter(Boolean);
    const motTitre = Math.max(0, ...mots.map((m) => mesurer(m, true)), mesurer(MARQUE_TRI.trim(), true));
    const titre = mesurer(c.libelle + MARQUE_TRI, true);
    const bords = 2 * margeHorizontalePx(alignementColonne(alignements, c.cle, c.type).pad) + FILET_PX;
    const moins = Math.ceil(Math.max(min, motTitre) + bords);
    const plus = Math.ceil(Math.max(max, titre, min) + bords);
    largeurMin += moins;
    return `minmax(${moins}px, ${plus}fr)`;
  });
  return { pistes, largeurMin };
}
