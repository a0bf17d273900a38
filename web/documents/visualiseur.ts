// The A4 viewer's rules, apart from its screen: zoom steps, fitting the sheet to the stage, cutting a
// long table into pages, the table's columns, and the texts built from the document.
import { styleCellule } from './cellules';
import { lierMontants } from './insecables';
import { largeursColonnesTableau } from './mise-en-page';
import type { DocumentA4 } from './modele';
import { libelleOrientation, type Orientation } from './preferences';
import { largeursExtremes } from './texte-pdf';

export type ModeAjustement = 'width' | 'page' | 'manual';

const ZOOM_MIN = 0.2;
const ZOOM_MAX = 2;
const PAS_ZOOM = 0.12;
/** A fitted zoom is replaced only when it moves by more than this, so a fit never oscillates. */
const SEUIL_AJUSTEMENT = 0.004;
/** Room kept around the sheet inside the stage, and the least room a fit works with. */
const MARGE_SCENE_PX = 20;
const DISPONIBLE_MIN_PX = 240;

const LIGNES_PAR_PAGE: Readonly<Record<Orientation, number>> = Object.freeze({ portrait: 18, landscape: 12 });

const arrondir = (x: number, decimales: number) => Math.round(x * 10 ** decimales) / 10 ** decimales;
const borner = (x: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, x));

export function zoomMoins(zoom: number): number {
  return Math.max(ZOOM_MIN, arrondir(zoom - PAS_ZOOM, 3));
}

export function zoomPlus(zoom: number): number {
  return Math.min(ZOOM_MAX, arrondir(zoom + PAS_ZOOM, 3));
}

export function pourcentageZoom(zoom: number): string {
  return `${Math.round(zoom * 100)} %`;
}

/** The sheet at 96 pixels per inch. */
export function tailleFeuille(orientation: Orientation | undefined): { largeur: number; hauteur: number } {
  return orientation === 'landscape' ? { largeur: 1123, hauteur: 794 } : { largeur: 794, hauteur: 1123 };
}

export interface MesuresAjustement {
  mode: ModeAjustement;
  zoom: number;
  largeurScene: number;
  hauteurScene: number;
  largeurFeuille: number;
  hauteurFeuille: number;
  /** The sheet's rendered height (at least the sheet's), or for a page image its height at the sheet's width. */
  hauteurContenu: number;
}

interface Ajustement {
  zoom: number;
  largeurCadre: number;
  hauteurCadre: number;
}

/** The zoom a fit mode gives on this stage (never above 100 %), and the frame the scaled sheet needs. */
export function calculerAjustement(m: MesuresAjustement): Ajustement {
  const disponibleL = Math.max(DISPONIBLE_MIN_PX, m.largeurScene - MARGE_SCENE_PX);
  const disponibleH = Math.max(DISPONIBLE_MIN_PX, m.hauteurScene - MARGE_SCENE_PX);
  const contenu = m.hauteurContenu > 0 ? m.hauteurContenu : m.hauteurFeuille;
  let voulu = m.zoom;
  if (m.mode === 'width') voulu = arrondir(Math.min(1, disponibleL / m.largeurFeuille), 4);
  else if (m.mode === 'page') voulu = arrondir(Math.min(1, disponibleL / m.largeurFeuille, disponibleH / contenu), 4);
  voulu = borner(voulu);
  const zoom = m.mode !== 'manual' && Math.abs(voulu - m.zoom) > SEUIL_AJUSTEMENT ? voulu : borner(m.zoom);
  return { zoom, largeurCadre: Math.ceil(m.largeurFeuille * zoom), hauteurCadre: Math.ceil(contenu * zoom) };
}

/** Height of a page image shown at the sheet's width. */
export function hauteurImage(largeurFeuille: number, page: { widthPx: number; heightPx: number }): number {
  return page.widthPx > 0 && page.heightPx > 0 ? Math.round((largeurFeuille * page.heightPx) / page.widthPx) : 0;
}

interface Pagination {
  nombre: number;
  /** Rows of each page, as [first, end) indexes into the whole table. */
  tranches: Array<[number, number]>;
}

/**
 * A document with boxes, sections or in certificate mode is one page; otherwise its rows are cut
 * into pages of 18 (portrait) or 12 (landscape).
 */
export function paginer(
  nombreLignes: number,
  orientation: Orientation | undefined,
  pageUnique: boolean,
): Pagination {
  const parPage = LIGNES_PAR_PAGE[orientation === 'landscape' ? 'landscape' : 'portrait'];
  if (pageUnique || nombreLignes <= parPage) return { nombre: 1, tranches: [[0, nombreLignes]] };
  const tranches: Array<[number, number]> = [];
  for (let debut = 0; debut < nombreLignes; debut += parPage) tranches.push([debut, Math.min(nombreLignes, debut + parPage)]);
  return { nombre: tranches.length, tranches };
}

export function indicateurPage(page: number, nombre: number): string {
  return `Page ${page} sur ${nombre}`;
}

/** The line under the title when the document has no subtitle. */
export function sousTitreParDefaut(orientation: Orientation | undefined, nombreColonnes: number): string {
  const o = orientation === 'landscape' ? 'landscape' : 'portrait';
  const dimensions = o === 'landscape' ? '297 × 210 mm' : '210 × 297 mm';
  const colonnes = nombreColonnes > 0 ? ` · ${nombreColonnes} colonnes` : '';
  return `Format ${libelleOrientation(o)} (${dimensions})${colonnes}`;
}

/** The sheet's content width (the sheet less its side paddings, VisualiseurA4.css), in CSS pixels. */
const LARGEUR_CONTENU_PX: Readonly<Record<Orientation, number>> = Object.freeze({ portrait: 794 - 2 * 40, landscape: 1123 - 2 * 40 });
/** The main table's text size on the sheet, in CSS pixels. */
const TAILLE_TABLEAU_PX: Readonly<Record<Orientation, number>> = Object.freeze({ portrait: 12, landscape: 11.5 });
/** The table's rules: one pixel each, borders collapsed. */
const TRAIT_PX = 1;

/** The horizontal padding of a CSS padding ("10px 12px"), in pixels. */
const paddingHorizontal = (padding: string) => Number.parseFloat(padding.split(' ')[1] ?? padding) || 0;

/** The sheet's main table columns: each column's width and the room its cells' text has, in pixels. */
export interface ColonnesApercu {
  largeurs: number[];
  contenus: number[];
}

/**
 * The sheet's main table columns, found once over every row so that they stay put from page to
 * page: each as wide as its longest word and its whole values (an amount, a date, a reference) where
 * the sheet's width allows, by the rule of the PDF's columns, so that a word is cut inside only when
 * it is wider than any room. Each column keeps room for its widest cell padding.
 */
export function colonnesApercu(doc: DocumentA4, orientation: Orientation): ColonnesApercu {
  const n = doc.entetes.length;
  if (n === 0) return { largeurs: [], contenus: [] };
  const alignements = doc.alignements ?? [];
  const paddings = Array.from({ length: n }, (_, j) => {
    let p = paddingHorizontal(styleCellule(doc.alignementsEntetes?.[j], alignements[j], doc.densiteTableau).padding);
    for (const ligne of doc.alignementsCellules ?? []) p = Math.max(p, paddingHorizontal(styleCellule(ligne?.[j], alignements[j], doc.densiteTableau).padding));
    return p;
  });
  const dispo = LARGEUR_CONTENU_PX[orientation] - paddings.reduce((s, p) => s + 2 * p, 0) - (n + 1) * TRAIT_PX;
  // A record sheet's table writes every other column in bold: measured bold, it never runs short.
  const contenus = largeursColonnesTableau(doc, TAILLE_TABLEAU_PX[orientation], Math.max(dispo, n), doc.typeDocument === 'fiche');
  return { largeurs: contenus.map((l, j) => l + 2 * paddings[j]! + TRAIT_PX), contenus };
}

/**
 * Whether a main-table cell's text holds a word wider than `contenu` pixels (its column's room): the
 * one cell whose words may be cut inside. Its amounts count as one word each, as they are kept whole.
 */
export function motTropLongApercu(texte: string, contenu: number, orientation: Orientation, gras = false): boolean {
  return largeursExtremes(lierMontants(texte), TAILLE_TABLEAU_PX[orientation], gras).mot > contenu;
}
