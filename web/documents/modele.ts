// The one description of an A4 document that the screens build and three renderers draw: the PDF
// builder, the printable page and the on-screen viewer. Every text arrives formatted for display.
import type { AlignementCellule, AlignementHorizontal, Densite, Orientation } from './preferences';

/** The organisation as every document header and signature block shows it (the settings row "structure"). */
export interface StructureOrganisation {
  nomOrganisme: string;
  /** Further header lines under the name. */
  niveaux: string[];
  paysCode: string;
  /** Currency label of every amount ("FCFA", "CDF"). */
  devise: string;
  /** Notes on the right of document headers; may hold line breaks. */
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
}

export type TypeDocumentA4 = 'fiche' | 'liste' | 'vierge';

export interface PaireFiche {
  libelle: string;
  valeur: string;
  /** A money value: bold, blue and right-aligned in a half-width box. */
  estMontant?: boolean;
  /** A box across the whole width. */
  pleineLargeur?: boolean;
}

export interface SectionDocument {
  titre: string;
  paragraphes: string[];
  points?: string[];
  tableau?: { entetes: string[]; lignes: string[][] };
  encadre?: 'simple' | 'juridique';
}

export interface DocumentA4 {
  titre: string;
  sousTitre?: string;
  reference?: string;
  dateDocument: string;
  structure: StructureOrganisation;
  orientation?: Orientation;
  typeDocument?: TypeDocumentA4;
  pairesFiche?: PaireFiche[];
  /** Column headers of the main table; an empty list means no table. */
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements?: AlignementHorizontal[];
  alignementsEntetes?: AlignementCellule[];
  alignementsCellules?: AlignementCellule[][];
  /** pdfmake column widths; used only with exactly one entry per header. */
  largeursColonnes?: Array<number | string>;
  densiteTableau?: Densite;
  sections?: SectionDocument[];
  mentionSommeEnLettres?: string;
  mentionValidationJuridique?: string;
  mentionSignatureSecondaire?: string;
  signable: boolean;
}

// A PNG or JPEG in standard Base64 and nothing else: no parameters, no SVG (scripts), no WebP (the
// PDF library cannot draw it), no character that could leave an HTML attribute.
const MOTIF_IMAGE = /^data:image\/(png|jpeg);base64,[A-Za-z0-9+/]+={0,2}$/;

/** The image data URL when it is a PNG or JPEG data URL of the safe form, else undefined. */
export function imageSure(dataUrl: unknown): string | undefined {
  return typeof dataUrl === 'string' && MOTIF_IMAGE.test(dataUrl) ? dataUrl : undefined;
}

/** The organisation's images that a document may show: each one only when its flag is set and it is safe. */
export function imagesStructure(structure: StructureOrganisation): { logo?: string; signature?: string; cachet?: string } {
  return {
    logo: structure.afficherLogo ? imageSure(structure.logoDataUrl) : undefined,
    signature: structure.apposerSignature ? imageSure(structure.signatureDataUrl) : undefined,
    cachet: structure.apposerCachet ? imageSure(structure.cachetDataUrl) : undefined,
  };
}

/** A row as long as the headers: short rows are padded with empty cells, long ones cut. */
export function ligneAuFormat(ligne: readonly unknown[] | undefined, colonnes: number): string[] {
  // A plain loop: a long list's rows pass here one by one.
  const cellules = new Array<string>(colonnes);
  for (let i = 0; i < colonnes; i++) {
    const cellule = ligne?.[i];
    cellules[i] = cellule === undefined || cellule === null ? '' : String(cellule);
  }
  return cellules;
}

/** The signatory's title and name joined by a blank, empty ones dropped. */
export function nomSignataire(structure: StructureOrganisation): string {
  return [structure.signataireTitre, structure.signataireNom].filter((t) => t && t.trim() !== '').join(' ');
}
