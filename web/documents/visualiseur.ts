// The A4 viewer's rules, apart from its screen: zoom steps, fitting the sheet to the stage, the page
// indicator. The pages themselves are the PDF's (mise-en-page.ts).
import type { Orientation } from './preferences';

export type ModeAjustement = 'width' | 'page' | 'manual';

const ZOOM_MIN = 0.2;
const ZOOM_MAX = 2;
const PAS_ZOOM = 0.12;
/** A fitted zoom is replaced only when it moves by more than this, so a fit never oscillates. */
const SEUIL_AJUSTEMENT = 0.004;
/** Room kept around the sheet inside the stage, and the least room a fit works with. */
const MARGE_SCENE_PX = 20;
const DISPONIBLE_MIN_PX = 240;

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

export function indicateurPage(page: number, nombre: number): string {
  return `Page ${page} sur ${nombre}`;
}
