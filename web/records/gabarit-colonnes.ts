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
  /** The sum of the tracks' least widths (a column that gives way at 7 digits), ticks and actions excluded. */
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
 * The tracks of `colonnes` for rows of `fiches`, in a row that also holds `autour` pixels of other
 * columns (the ticks and the actions). An amount, a date or a reference stays on one line and sets
 * its column's least width. A text value wraps between its words within 7 to 24 digits, its longest
 * word setting its column's least width, so that no word is cut. A column holding a word longer than
 * 24 digits, which is broken inside whatever its width, asks for 24 digits and gets them while the
 * row has room; when it has not, such columns give way in proportion, down to 7 digits, rather than
 * push the amounts out of sight. The amounts never give way.
 */
export function gabaritColonnes(
  colonnes: readonly ColonneListe[],
  fiches: readonly FicheListe[],
  devise: string,
  alignements: PreferencesAlignement,
  mesurer: MesureTexte,
  autour = 0,
): GabaritColonnes {
  const chiffre = mesurer('0', false);
  const texteMin = TEXTE_MIN_CH * chiffre;
  const texteMax = TEXTE_MAX_CH * chiffre;
  // Long texts reach the widest a wrapping value may be without being measured: no glyph of the
  // cells' font is narrower than half a digit.
  const longueurSure = TEXTE_MAX_CH * 2;
  const largeurBadge = mesurer('EXEMPLE', true) + MARGE_BADGE_PX;
  const mesures = colonnes.map((c, i) => {
    const largeur = (texte: string) => mesurer(texte, false);
    let min = 0;
    let mot = 0;
    let max = 0;
    let texteLibre = false;
    for (const fiche of fiches) {
      const texte = texteCellule(c, fiche[c.cle], devise, 'rien');
      const badge = i === 0 && estExemple(fiche) ? largeurBadge : 0;
      if (c.estMontant || estValeurInsecable(texte)) {
        const l = largeur(texte);
        min = Math.max(min, l, badge);
        max = Math.max(max, l + badge);
      } else {
        texteLibre = true;
        min = Math.max(min, texteMin, badge);
        mot = Math.max(mot, plusLongMot(texte, texteMax, longueurSure, largeur));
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
    // A word that fits in 24 digits is kept whole; a longer one is cut anyway, so its column may give way.
    const motEntier = mot < texteMax;
    const moins = Math.ceil(Math.max(min, motTitre, motEntier ? mot : 0) + bords);
    return {
      moins,
      demande: texteLibre && !motEntier ? Math.max(moins, Math.ceil(mot + bords)) : moins,
      plus: Math.ceil(Math.max(max, titre, min) + bords),
    };
  });
  // The room the columns that give way share beyond their 7 digits: the row less every least width
  // (the table is never narrower than their sum). Each gets a part in proportion to what it asks
  // beyond its least width, up to its longest word.
  const demandeuses = mesures.filter((m) => m.demande > m.moins);
  const pris = autour + mesures.reduce((t, m) => t + m.moins, 0);
  const totalSupplement = demandeuses.reduce((t, m) => t + (m.demande - m.moins), 0);
  const pistes = mesures.map((m) => {
    if (m.demande <= m.moins) return `minmax(${m.moins}px, ${m.plus}fr)`;
    // Rounded down: the parts never add up to more than the room.
    const part = Math.floor(((m.demande - m.moins) / totalSupplement) * 10_000) / 10_000;
    return `minmax(min(${m.demande}px, calc(${m.moins}px + (100% - ${pris}px) * ${part})), ${m.plus}fr)`;
  });
  return { pistes, largeurMin: mesures.reduce((t, m) => t + m.moins, 0) };
}
