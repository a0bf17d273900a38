// Per-device document preferences (orientation by document type, table alignment and density by
// module), the fixed A4 geometry of each orientation, and the default alignment of a field. The
// preferences live in local storage: not business data, never shared. Reads never throw and fall
// back to the defaults; writes that fail are skipped and the caller still gets its value.
import { estObjet } from '../valeurs';

export type Orientation = 'portrait' | 'landscape';
export type TypeDocument = 'fiche' | 'liste' | 'vierge' | 'contrat';
export type Densite = 'compact' | 'normal' | 'confort';
export type AlignementHorizontal = 'left' | 'center' | 'right';
export type AlignementVertical = 'top' | 'middle' | 'bottom';

export interface PreferencesOrientation {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  contrat: Orientation;
  derniere: Orientation;
}

interface GeometrieA4 {
  orientation: Orientation;
  largeurPt: number;
  hauteurPt: number;
  /** Width between the PDF's side margins. */
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
  maxLargeurApercuPx: number;
}

export interface AlignementCellule {
  h?: AlignementHorizontal;
  v?: AlignementVertical;
  pad?: Densite;
}

export interface PreferencesAlignement {
  densiteGlobale: Densite;
  /** Column overrides by field key. */
  colonnes: Record<string, AlignementCellule>;
  /** Cell overrides by `cleCellule`(row id, field key). */
  cellules: Record<string, AlignementCellule>;
}

export const CLE_ORIENTATIONS = 'zorvel-doc-orientation-v1';
export const CLE_ALIGNEMENTS = 'zorvel-table-align-v1';
/** Row id of the header row in cell keys. */
export const LIGNE_ENTETE = '__header__';

const TYPES_DOCUMENT: readonly TypeDocument[] = ['fiche', 'liste', 'vierge', 'contrat'];
const CLES_ORIENTATION = [...TYPES_DOCUMENT, 'derniere'] as const;
const DENSITES: readonly Densite[] = ['compact', 'normal', 'confort'];
const HORIZONTAUX: readonly AlignementHorizontal[] = ['left', 'center', 'right'];
const VERTICAUX: readonly AlignementVertical[] = ['top', 'middle', 'bottom'];

const GEOMETRIE_PORTRAIT: Readonly<GeometrieA4> = Object.freeze({
  orientation: 'portrait',
  largeurPt: 595.28,
  hauteurPt: 841.89,
  largeurUtilePt: 539,
  margePt: 28,
  margeCssMm: 12,
  maxColonnes: 6,
  maxChampsVierge: 5,
  taillePolicePt: 9,
  maxLargeurApercuPx: 794,
});

const GEOMETRIE_PAYSAGE: Readonly<GeometrieA4> = Object.freeze({
  orientation: 'landscape',
  largeurPt: 841.89,
  hauteurPt: 595.28,
  largeurUtilePt: 786,
  margePt: 28,
  margeCssMm: 10,
  maxColonnes: 9,
  maxChampsVierge: 8,
  taillePolicePt: 8.5,
  maxLargeurApercuPx: 1080,
});

/** CSS padding of a cell (vertical then horizontal), printable page and viewer. */
export const margesCelluleCss: Readonly<Record<Densite, string>> = Object.freeze({
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
});

/** PDF padding of a cell, in points. */
export const margesCellulePdf: Readonly<Record<Densite, { horizontal: number; vertical: number }>> = Object.freeze({
  compact: Object.freeze({ horizontal: 3.5, vertical: 3 }),
  normal: Object.freeze({ horizontal: 5, vertical: 4.8 }),
  confort: Object.freeze({ horizontal: 7.5, vertical: 7.2 }),
});

// ---- Small readers shared by the cleaners -------------------------------------------------------

/** An own property only: stored maps are user data, and "constructor" or "__proto__" are not keys of ours. */
function propre<T>(objet: Readonly<Record<string, T>>, cle: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(objet, cle) ? objet[cle] : undefined;
}

function parmi<T extends string>(valeurs: readonly T[], valeur: unknown): T | undefined {
  return valeurs.includes(valeur as T) ? (valeur as T) : undefined;
}

function estOrientation(valeur: unknown): valeur is Orientation {
  return valeur === 'portrait' || valeur === 'landscape';
}

export function estDensite(valeur: unknown): valeur is Densite {
  return parmi(DENSITES, valeur) !== undefined;
}

function stockage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    // A page whose storage is refused throws on the mere access.
    return null;
  }
}

function lireJson(cle: string): unknown {
  try {
    const texte = stockage()?.getItem(cle);
    return texte ? (JSON.parse(texte) as unknown) : undefined;
  } catch {
    return undefined;
  }
}

function ecrireJson(cle: string, valeur: unknown): void {
  try {
    stockage()?.setItem(cle, JSON.stringify(valeur));
  } catch {
    // Full or refused storage: the preference lasts for this screen only.
  }
}

function effacer(cle: string): void {
  try {
    stockage()?.removeItem(cle);
  } catch {
    // Same as above.
  }
}

// ---- Orientation ------------------------------------------------------------------------------

export function orientationRecommandee(type: string): Orientation {
  return type === 'liste' || type === 'vierge' ? 'landscape' : 'portrait';
}

export function libelleOrientation(orientation: string): string {
  return orientation === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

/** "Paysage" or "Portrait": the short word of footers, buttons and messages. */
export function motOrientation(orientation: string): 'Paysage' | 'Portrait' {
  return orientation === 'landscape' ? 'Paysage' : 'Portrait';
}

/** "A4 Portrait" or "A4 Paysage": the format words of footers and headers. */
export function formatA4(orientation: string | undefined): string {
  return `A4 ${motOrientation(orientation ?? 'portrait')}`;
}

export function geometrieA4(orientation: string | undefined): GeometrieA4 {
  return { ...(orientation === 'landscape' ? GEOMETRIE_PAYSAGE : GEOMETRIE_PORTRAIT) };
}

function orientationsRecommandees(): PreferencesOrientation {
  return { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };
}

export function lireOrientations(): PreferencesOrientation {
  const prefs = orientationsRecommandees();
  const stocke = lireJson(CLE_ORIENTATIONS);
  if (!estObjet(stocke)) return prefs;
  for (const cle of CLES_ORIENTATION) {
    const valeur = propre(stocke, cle);
    if (estOrientation(valeur)) prefs[cle] = valeur;
  }
  return prefs;
}

export function orientationDuType(type: TypeDocument): Orientation {
  return lireOrientations()[type] ?? orientationRecommandee(type);
}

export function memoriserOrientation(type: TypeDocument, orientation: Orientation): PreferencesOrientation {
  const prefs = lireOrientations();
  if (TYPES_DOCUMENT.includes(type)) prefs[type] = orientation;
  prefs.derniere = orientation;
  ecrireJson(CLE_ORIENTATIONS, prefs);
  return prefs;
}

export function reinitialiserOrientations(): PreferencesOrientation {
  effacer(CLE_ORIENTATIONS);
  return orientationsRecommandees();
}

// ---- Alignment ------------------------------------------------------------------------------------

export function alignementsVides(): PreferencesAlignement {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

function nettoyerCellule(valeur: unknown): AlignementCellule | undefined {
  if (!estObjet(valeur)) return undefined;
  const cellule: AlignementCellule = {};
  const h = parmi(HORIZONTAUX, propre(valeur, 'h'));
  const v = parmi(VERTICAUX, propre(valeur, 'v'));
  const pad = parmi(DENSITES, propre(valeur, 'pad'));
  if (h) cellule.h = h;
  if (v) cellule.v = v;
  if (pad) cellule.pad = pad;
  return Object.keys(cellule).length > 0 ? cellule : undefined;
}

/** Builds a map from the own keys of `valeur`, cleaning each entry; "__proto__" never becomes a key. */
function nettoyerTable<T>(valeur: unknown, nettoyer: (entree: unknown) => T | undefined): Record<string, T> {
  const table: Record<string, T> = {};
  if (!estObjet(valeur)) return table;
  for (const [cle, entree] of Object.entries(valeur)) {
    if (cle === '__proto__') continue;
    const propreEntree = nettoyer(entree);
    if (propreEntree !== undefined) table[cle] = propreEntree;
  }
  return table;
}

export function nettoyerAlignements(valeur: unknown): PreferencesAlignement {
  if (!estObjet(valeur)) return alignementsVides();
  return {
    densiteGlobale: parmi(DENSITES, propre(valeur, 'densiteGlobale')) ?? 'normal',
    colonnes: nettoyerTable(propre(valeur, 'colonnes'), nettoyerCellule),
    cellules: nettoyerTable(propre(valeur, 'cellules'), nettoyerCellule),
  };
}

export function lireTousAlignements(): Record<string, PreferencesAlignement> {
  return nettoyerTable(lireJson(CLE_ALIGNEMENTS), (entree) => (estObjet(entree) ? nettoyerAlignements(entree) : undefined));
}

function ecrireTousAlignements(tous: Record<string, PreferencesAlignement>): void {
  ecrireJson(CLE_ALIGNEMENTS, tous);
}

export function lireAlignementsModule(moduleId: string): PreferencesAlignement {
  return propre(lireTousAlignements(), moduleId) ?? alignementsVides();
}

export function enregistrerAlignementsModule(moduleId: string, prefs: unknown): PreferencesAlignement {
  const propres = nettoyerAlignements(prefs);
  if (moduleId !== '__proto__') ecrireTousAlignements({ ...lireTousAlignements(), [moduleId]: propres });
  return propres;
}

export function reinitialiserAlignements(moduleId: string): PreferencesAlignement {
  return enregistrerAlignementsModule(moduleId, alignementsVides());
}

export function cleCellule(rowId: string, fieldKey: string): string {
  return `${rowId}::${fieldKey}`;
}

function avecSurcharge(
  table: Readonly<Record<string, AlignementCellule>>,
  cle: string,
  patch: AlignementCellule,
): Record<string, AlignementCellule> {
  const copie = nettoyerTable(table, (e) => e as AlignementCellule);
  const fusion = nettoyerCellule({ ...propre(table, cle), ...patch });
  if (fusion !== undefined) copie[cle] = fusion;
  else delete copie[cle];
  return copie;
}

export function alignerCellule(
  prefs: PreferencesAlignement,
  rowId: string,
  fieldKey: string,
  patch: AlignementCellule,
): PreferencesAlignement {
  return { ...prefs, cellules: avecSurcharge(prefs.cellules, cleCellule(rowId, fieldKey), patch) };
}

export function alignerColonne(prefs: PreferencesAlignement, fieldKey: string, patch: AlignementCellule): PreferencesAlignement {
  return { ...prefs, colonnes: avecSurcharge(prefs.colonnes, fieldKey, patch) };
}

export function changerDensite(prefs: PreferencesAlignement, densite: Densite): PreferencesAlignement {
  return { ...prefs, densiteGlobale: densite };
}

export function compterAjustements(prefs: PreferencesAlignement): number {
  return (
    Object.keys(prefs.cellules).length + Object.keys(prefs.colonnes).length + (prefs.densiteGlobale !== 'normal' ? 1 : 0)
  );
}

// Words searched anywhere in the key, not as whole words: "partenaire" holds "part".
const MOTS_CALCULE_NUMERIQUE =
  /total|reste|valeur|montant|cout|recette|solde|net|brut|prix|part|ecart|arriere|avance|moyenne|note|taux|qte|quantite|nb|nombre/i;
const MOTS_NUMERIQUES = /montant|prix|total|reste|solde|tarif|cout|recette|salaire|frais|ecolage|acompte|versement|qte|quantite|moyenne/i;
// "id" then a JavaScript word boundary: "id membre" and "id" are codes, "id_membre" and "idee" are not.
const MOTIF_CODE = /^(?:code|ref|reference|numero|num|matricule|immatriculation|prefixe|identifiant)|^id\b/i;
const MOTS_CENTRES = /date|statut|etat/i;

export function alignementParDefaut(fieldKey: string, fieldType?: string): AlignementHorizontal {
  const cle = String(fieldKey ?? '');
  const type = String(fieldType ?? '').toLowerCase();
  const numerique =
    type === 'montant' ||
    type === 'decimal' ||
    type === 'entier' ||
    (type === 'calcule' ? MOTS_CALCULE_NUMERIQUE.test(cle) : MOTS_NUMERIQUES.test(cle));
  if (numerique) return 'right';
  if (type === 'date' || type === 'statut' || MOTIF_CODE.test(cle.trim()) || MOTS_CENTRES.test(cle)) return 'center';
  return 'left';
}

export interface AlignementResolu {
  h: AlignementHorizontal;
  v: AlignementVertical;
  pad: Densite;
}

export function alignementEffectif(
  prefs: PreferencesAlignement,
  rowId: string,
  fieldKey: string,
  fieldType?: string,
): AlignementResolu {
  return alignementPropreCellule(prefs, rowId, fieldKey, fieldType) ?? alignementColonne(prefs, fieldKey, fieldType);
}

/** A column's alignment, for its cells that have none of their own. */
export function alignementColonne(prefs: PreferencesAlignement, fieldKey: string, fieldType?: string): AlignementResolu {
  const colonne = propre(prefs.colonnes, fieldKey) ?? {};
  return {
    h: colonne.h ?? alignementParDefaut(fieldKey, fieldType),
    v: colonne.v ?? 'middle',
    pad: colonne.pad ?? prefs.densiteGlobale ?? 'normal',
  };
}

/** The cell's alignment when it has one of its own (what it leaves out, its column's); else null. */
export function alignementPropreCellule(
  prefs: PreferencesAlignement,
  rowId: string,
  fieldKey: string,
  fieldType?: string,
): AlignementResolu | null {
  const cellule = propre(prefs.cellules, cleCellule(rowId, fieldKey));
  if (!cellule) return null;
  const colonne = alignementColonne(prefs, fieldKey, fieldType);
  return { h: cellule.h ?? colonne.h, v: cellule.v ?? colonne.v, pad: cellule.pad ?? colonne.pad };
}
