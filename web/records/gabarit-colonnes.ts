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
  /**
   * The same with every word that fits in 24 digits whole: the table's width when even `largeurMin`
   * is more than the room. Breaking words would then show no amount more, so the list scrolls
   * sideways with its words whole.
   */
  largeurMots: number;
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
 * its column's least width; it never gives way. A text value wraps between its words within 7 to 24
 * digits. When the row is short of room, the columns give way in this order:
 * - a column holding a word longer than 24 digits, which is broken inside whatever its width, asks
 *   for 24 digits and gets them while the row has room; short of it, such columns give way first, in
 *   proportion, down to 7 digits;
 * - then, only where an amount, a date or a reference would otherwise be pushed out of sight, the
 *   text columns before the last of them give way too, in proportion, down to 7 digits: their words
 *   then break inside, as a printed page breaks a word wider than its column. A text column after
 *   the last amount keeps its words whole, and the list scrolls sideways to it;
 * - when even every column at its least width is more than the room, breaking words would bring no
 *   amount into sight: the list keeps its words whole and scrolls sideways (`largeurMots`).
 * A title wraps between its words, its longest word (or the sort mark) setting its column's least width.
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
  const largeur = (texte: string) => mesurer(texte, false);
  const lues = colonnes.map((c, i) => {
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
    const plancher = Math.ceil(Math.max(min, motTitre) + bords);
    return {
      texteLibre,
      plancher,
      // A word that fits in 24 digits is kept whole while the row has room; a longer one is cut anyway.
      motEntier: mot < texteMax,
      mot: Math.max(plancher, Math.ceil(mot + bords)),
      plus: Math.ceil(Math.max(max, titre, min) + bords),
    };
  });
  // The last column that never gives way: the text columns after it push nothing out of sight.
  let derniereFixe = -1;
  lues.forEach((l, i) => {
    if (!l.texteLibre) derniereFixe = i;
  });
  const mesures = lues.map((l, i) => {
    if (!l.texteLibre) return { cede: 'jamais' as const, moins: l.plancher, demande: l.plancher, plus: l.plus };
    if (!l.motEntier) return { cede: 'en premier' as const, moins: l.plancher, demande: l.mot, plus: l.plus };
    if (i < derniereFixe) return { cede: 'ensuite' as const, moins: l.plancher, demande: l.mot, plus: l.plus };
    return { cede: 'jamais' as const, moins: l.mot, demande: l.mot, plus: l.plus };
  });
  // `plancher`: the row with every column at its least width (the table is never narrower). The
  // whole-word columns share the room beyond it, each in proportion to what it asks beyond its least
  // width, up to its longest word; the long-word columns share what the whole words leave.
  const supplement = (cede: (typeof mesures)[number]['cede']) =>
    mesures.filter((m) => m.cede === cede).reduce((t, m) => t + (m.demande - m.moins), 0);
  const largeurMin = mesures.reduce((t, m) => t + m.moins, 0);
  const plancher = autour + largeurMin;
  const entiers = supplement('ensuite');
  const longs = supplement('en premier');
  // Rounded down: the parts never add up to more than the room.
  const part = (m: { demande: number; moins: number }, total: number) =>
    Math.floor(((m.demande - m.moins) / total) * 10_000) / 10_000;
  const pistes = mesures.map((m) => {
    if (m.demande <= m.moins) return `minmax(${m.moins}px, ${m.plus}fr)`;
    if (m.cede === 'ensuite') {
      return `minmax(min(${m.demande}px, calc(${m.moins}px + (100% - ${plancher}px) * ${part(m, entiers)})), ${m.plus}fr)`;
    }
    const reste = `calc(${m.moins}px + (100% - ${plancher + entiers}px) * ${part(m, longs)})`;
    return `minmax(${entiers > 0 ? `clamp(${m.moins}px, ${reste}, ${m.demande}px)` : `min(${m.demande}px, ${reste})`}, ${m.plus}fr)`;
  });
  return { pistes, largeurMin, largeurMots: largeurMin + entiers };
}
