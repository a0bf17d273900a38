// The pages of a document's PDF. Every block of the PDF's layout gets its height from the sizes below
// and the documents' font (texte-pdf.ts); the blocks are then laid on pages in order, and the PDF
// builder starts each planned page with a page break. A height is never under the PDF's (widths
// without kerning, a little room kept per page), so a planned page never spills over in the PDF. A
// block taller than a page is cut at its lines (a table row, a box, a paragraph), and each part is
// drawn where the plan puts it. The table's column rule also gives the A4 viewer its columns.
import { estValeurInsecable, lierMontants } from './insecables';
import { imagesStructure, ligneAuFormat, nomSignataire, type DocumentA4, type PaireFiche, type SectionDocument } from './modele';
import { geometrieA4, margesCellulePdf, type AlignementCellule, type Densite, type Orientation } from './preferences';
import { couperLignes, hauteurLigne, joindreLignes, largeursExtremes, largeurTexte, lignesTexte, type LigneTexte } from './texte-pdf';

type Marges = [number, number, number, number];

/** Every size of the PDF's layout, in points. The PDF builder draws with these very numbers. */
export const MESURES_PDF = Object.freeze({
  /** Bottom page margin: the footer's room. The other three are the geometry's `margePt`. */
  margeBas: 42,
  titre: 13.5,
  bandeau: { hauteur: 5, apres: 10 },
  entete: { gouttiere: 10, largeurLogo: 108, logo: [96, 54] as const, organisme: 9.5, references: 8.5, apres: 10 },
  filets: { epaisseurs: [1.5, 0.8] as const, hauteur: 3, apres: 14 },
  titreApres: 12,
  titreApresAvecSousTitre: 4,
  sousTitre: { taille: 8.5, apres: 12 },
  boite: {
    libelle: 7.5,
    sousLibelle: 2,
    valeur: 9.5,
    valeurPleine: 9.2,
    trait: 0.65,
    marges: [6, 6, 5, 5] as Marges,
    margesPleine: [7, 7, 5, 5] as Marges,
    gouttiere: 8,
    apres: 6,
  },
  tableau: { traitFort: 0.9, traitFin: 0.65, apres: 8 },
  section: {
    titre: 10.5,
    titreApres: 4,
    paragraphe: 9,
    interligneParagraphe: 1.35,
    paragrapheApres: 4,
    point: 8.8,
    interlignePoint: 1.3,
    margesPoints: [8, 2, 0, 4] as Marges,
    tableau: { taille: 8.2, trait: 0.7, marges: [5, 5, 4, 4] as Marges, avant: 4, apres: 4 },
    cadre: { trait: 0.75, marges: [8, 8, 6, 6] as Marges },
    marge: [0, 3, 0, 7] as Marges,
  },
  somme: { taille: 9.2, trait: 0.8, marges: [8, 8, 6, 6] as Marges, avant: 6, apres: 6 },
  mention: { taille: 8, avant: 4, apres: 8 },
  signature: {
    largeur: 240,
    avant: 18,
    lieu: 8.5,
    lieuApres: 5,
    fonction: 10,
    fonctionApres: 8,
    signature: [105, 64] as const,
    cachet: [72, 72] as const,
    imagesAvant: 2,
    imagesApres: 6,
    note: 7,
    noteApres: 4,
    vide: 8,
    videAvant: 18,
    videApres: 32,
    nom: 10,
    secondaire: { gouttiere: 16, mention: 9.5, mentionAvant: 18, mentionApres: 28, note: 8, blocAvant: 14 },
  },
});

/**
 * Room kept free at the bottom of every planned page: what the estimate might still miss (a line
 * width rounded differently by the library) must never push a block onto a page of its own.
 */
const RESERVE_PAGE = 6;

// ---- Text of the blocks -------------------------------------------------------------------------

const nonVide = (t: string | undefined | null): t is string => typeof t === 'string' && t.trim() !== '';

/** The header's right column: the organisation's notes, the reference and the date. */
export function lignesReferences(doc: DocumentA4): string[] {
  return [
    ...String(doc.structure?.mentionsDroite ?? '').split(/\r?\n/),
    nonVide(doc.reference) ? `Réf. : ${doc.reference}` : '',
    `Date : ${doc.dateDocument ?? ''}`,
  ].filter(nonVide);
}

/** The header's left column: the organisation's name and its levels, empty ones dropped. */
export function lignesOrganisme(doc: DocumentA4): string[] {
  return [doc.structure?.nomOrganisme, ...(doc.structure?.niveaux ?? [])].filter(nonVide);
}

/** The signature block's texts, top to bottom. */
export function textesSignature(doc: DocumentA4): { lieu: string; fonction: string; nom: string } {
  const s = doc.structure;
  return {
    lieu: `Fait à ${nonVide(s?.villeSignature) ? s.villeSignature : '________'}, le ${doc.dateDocument ?? ''}`,
    fonction: nonVide(s?.signataireFonction) ? s.signataireFonction : 'Le Responsable',
    nom: s ? nomSignataire(s) : '',
  };
}

/**
 * A table cell's text as the PDF writes it: an amount, a date or a reference alone is kept on one
 * line (when its column holds it); the amounts inside a longer text are glued by non-breaking blanks.
 */
export function texteCellulePdf(texte: string, insecable: boolean): string {
  return insecable ? texte : lierMontants(texte);
}

// ---- The plan -------------------------------------------------------------------------------------

/** One row of a table part: its index in the document's rows (-1 for the totals), its texts. */
export interface RangeePlan {
  indice: number;
  textes: string[];
  /** Cells kept on one line. */
  insecables: boolean[];
  /** A part of a row too tall for one page: the zebra and alignments stay the row's. */
  suite?: boolean;
}

export type BlocPlan =
  | { type: 'tete' }
  | { type: 'titre' }
  /** A row of half-width boxes, or one full-width box (`pleine`), its value possibly a part. */
  | { type: 'boites'; paires: PaireFiche[]; pleine: boolean }
  /** A part of the main table: its header row, some rows, the totals in the last part. */
  | { type: 'tableau'; rangees: RangeePlan[]; totaux: boolean }
  /** A section, or a part of one (`suite`: its title is not repeated). */
  | { type: 'section'; section: SectionDocument; suite: boolean }
  | { type: 'somme' }
  | { type: 'mention' }
  | { type: 'signature' };

export interface PlanDocument {
  pages: BlocPlan[][];
  /** The main table's column widths (content, in points), as the PDF draws them. */
  largeurs: number[];
  /** The table's cell font size. */
  tailleTableau: number;
}

/** The main table's cell font size: smaller with more columns. */
export function tailleTableau(n: number, orientation: Orientation): number {
  return orientation === 'landscape' ? (n >= 8 ? 8 : 8.5) : n >= 6 ? 8.2 : 9;
}

/** The main table's cell paddings: the density's, a little narrower sideways in portrait. */
export function margesTableau(densite: Densite | undefined, orientation: Orientation): { h: number; v: number } {
  const d = margesCellulePdf[densite ?? 'normal'] ?? margesCellulePdf.normal;
  return { h: orientation === 'landscape' ? d.horizontal : Math.max(3.5, d.horizontal - 0.5), v: d.vertical };
}

/** Vertical alignment inside a cell, made with an outer margin; nothing for the plain middle. */
export function margeCelluleVerticale(v: AlignementCellule['v'], pad: Densite | undefined): Marges | undefined {
  const pas = pad === 'confort' ? 4 : pad === 'compact' ? 1.5 : 2.5;
  if (v === 'top') return [0, 0, 0, 2 * pas];
  if (v === 'bottom') return [0, 2 * pas, 0, 0];
  if (pad === 'confort') return [0, 4, 0, 4];
  return undefined;
}

const hauteurMarge = (m: Marges | undefined) => (m ? m[1] + m[3] : 0);

/** Lines of a text block and their height. */
function hauteurBloc(texte: string, largeur: number, taille: number, gras = false, interligne = 1): number {
  return couperLignes(texte, largeur, taille, gras).length * hauteurLigne(taille, interligne);
}

// ---- Column widths ----------------------------------------------------------------------------

interface Colonne {
  /** Least content width: the widest value kept on one line, else the longest word. */
  min: number;
  /** Content width of the widest value on one line. */
  max: number;
  /** Every value of the column is kept on one line (amounts, dates, references). */
  insecable: boolean;
  /**
   * The width the column may give way to when the least widths do not fit: its widest whole value
   * or fitting word. Below `min` only for a column with a word too long for any room, which is cut
   * inside wherever it stands.
   */
  plancher: number;
  /** Content width of its widest whole value (an amount, a date, a reference), 0 without any. */
  entier: number;
}

/** A word longer than this share of the page is cut inside rather than widening its column. */
const PART_MOT_MAX = 0.3;

/** A digit before a blank: the text may hold an amount written with blanks ("1 250 000", "60 FCFA"). */
const MONTANT_POSSIBLE = /\d [\d\p{Lu}€$%]/u;

/** A row to measure, bold for the totals, with the cells that are whole values. */
interface LigneMesuree {
  textes: readonly string[];
  entieres: readonly boolean[];
  gras: boolean;
}

/** Each cell of a row: whether it is a whole value (amount, date, reference). No digit, no such value. */
const valeursEntieres = (textes: readonly string[]) => textes.map((t) => /\d/.test(t) && estValeurInsecable(t));

function mesurerColonnes(entetes: readonly string[], lignes: readonly LigneMesuree[], taille: number, largeurDispo: number): Colonne[] {
  const motMax = largeurDispo * PART_MOT_MAX;
  return entetes.map((entete, j) => {
    let min = 0;
    let max = 0;
    let plancher = 0;
    let entier = 0;
    let toutInsecable = true;
    let vide = true;
    const texte = (t: string, gras: boolean) => {
      const e = largeursExtremes(t, taille, gras);
      max = Math.max(max, e.ligne);
      // An amount inside the text is one word for the PDF (its blanks are glued): measured so when
      // its line could widen the least width.
      const mot = e.ligne > min && MONTANT_POSSIBLE.test(t) ? largeursExtremes(lierMontants(t), taille, gras).mot : e.mot;
      min = Math.max(min, Math.min(motMax, mot));
      if (mot <= motMax) plancher = Math.max(plancher, mot);
    };
    texte(entete, true);
    for (const ligne of lignes) {
      const t = ligne.textes[j] ?? '';
      if (t.trim() === '') continue;
      vide = false;
      if (ligne.entieres[j]) {
        const l = largeurTexte(t, taille, ligne.gras);
        min = Math.max(min, l);
        max = Math.max(max, l);
        plancher = Math.max(plancher, l);
        entier = Math.max(entier, l);
      } else {
        toutInsecable = false;
        texte(t, ligne.gras);
      }
    }
    return { min, max, insecable: toutInsecable && !vide, plancher: Math.min(min, Math.max(plancher, largeurTexte('0000000', taille))), entier };
  });
}

/**
 * The content width of each column in `largeurDispo` (the table's width less its paddings and
 * rules): every column gets at least its least width, and the room left goes to the columns in
 * proportion to what their widest value still lacks, then to the text columns. A width the
 * document gives (points, "x%", "auto" or "*") is kept.
 */
function largeursColonnes(colonnes: readonly Colonne[], largeurDispo: number, imposees?: readonly (number | string)[]): number[] {
  if (imposees && imposees.length === colonnes.length) return largeursImposees(colonnes, largeurDispo, imposees);
  const sommeMin = colonnes.reduce((s, c) => s + c.min, 0);
  const sommePlancher = colonnes.reduce((s, c) => s + c.plancher, 0);
  if (sommeMin > largeurDispo && sommePlancher < largeurDispo) {
    // A column whose word is cut anyway gives way first, in proportion to what it may give, so a
    // neighbour's reference or ordinary word is not cut for it.
    const exces = sommeMin - largeurDispo;
    const cedable = sommeMin - sommePlancher;
    return colonnes.map((c) => c.min - ((c.min - c.plancher) / cedable) * exces);
  }
  const sommeEntier = colonnes.reduce((s, c) => s + c.entier, 0);
  if (sommeMin >= largeurDispo && sommeEntier < largeurDispo) {
    // Not every word fits whole: the whole values keep their width, and the room left goes to the
    // words in proportion to what each column still needs, so a cut falls inside a word, never
    // inside an amount, a date or a reference.
    const reste = largeurDispo - sommeEntier;
    const besoin = colonnes.reduce((s, c) => s + (c.min - c.entier), 0);
    return colonnes.map((c) => c.entier + (besoin === 0 ? reste / colonnes.length : ((c.min - c.entier) / besoin) * reste));
  }
  if (sommeMin >= largeurDispo) {
    // Too many whole values: each column gets its share of the room by its least width.
    return colonnes.map((c) => (sommeMin === 0 ? largeurDispo / colonnes.length : (c.min / sommeMin) * largeurDispo));
  }
  const manque = colonnes.map((c) => Math.max(0, c.max - c.min));
  const sommeManque = manque.reduce((s, m) => s + m, 0);
  const reste = largeurDispo - sommeMin;
  if (sommeManque >= reste) return colonnes.map((c, j) => c.min + (manque[j]! / sommeManque) * reste);
  // Every value fits on one line: what is left widens the text columns (all of them when none is).
  const largeurs = colonnes.map((c) => c.max);
  const extensibles = colonnes.map((c) => !c.insecable);
  const cibles = extensibles.some(Boolean) ? extensibles : colonnes.map(() => true);
  const poids = colonnes.map((c, j) => (cibles[j] ? Math.max(c.max, 1) : 0));
  const sommePoids = poids.reduce((s, p) => s + p, 0);
  const surplus = largeurDispo - largeurs.reduce((s, l) => s + l, 0);
  return largeurs.map((l, j) => l + (poids[j]! / sommePoids) * surplus);
}

function largeursImposees(colonnes: readonly Colonne[], largeurDispo: number, imposees: readonly (number | string)[]): number[] {
  const fixes = imposees.map((w, j): number | null => {
    if (typeof w === 'number') return w;
    const pourcent = /^(\d+(?:\.\d+)?)%$/.exec(w.trim());
    if (pourcent) return (Number(pourcent[1]) / 100) * largeurDispo;
    if (w === 'auto') return colonnes[j]!.max;
    return null;
  });
  const etoiles = fixes.filter((f) => f === null).length;
  const reste = Math.max(0, largeurDispo - fixes.reduce<number>((s, f) => s + (f ?? 0), 0));
  return fixes.map((f) => f ?? reste / Math.max(1, etoiles));
}

/** The rows a table's columns are measured over: its body, then its totals in bold. */
function lignesAMesurer(doc: DocumentA4, grasCorps = false): LigneMesuree[] {
  const n = doc.entetes.length;
  const mesurer = (l: readonly unknown[] | undefined, gras: boolean): LigneMesuree => {
    const textes = ligneAuFormat(l, n);
    return { textes, entieres: valeursEntieres(textes), gras };
  };
  const lignes = (doc.lignes ?? []).map((l) => mesurer(l, grasCorps));
  return doc.ligneTotaux && doc.ligneTotaux.length > 0 ? [...lignes, mesurer(doc.ligneTotaux, true)] : lignes;
}

/**
 * The main table's column content widths for a sheet whose cells are written `taille` large in the
 * documents' font (any unit: the widths come in the same one), in `largeurDispo` (the table's width
 * less its paddings and rules). The same rule as the PDF's columns: each column at least as wide as
 * its longest word and its whole values (amounts, dates, references) where the room allows, so that
 * only a word wider than any room is cut inside. `grasCorps` measures the body in bold.
 */
export function largeursColonnesTableau(doc: DocumentA4, taille: number, largeurDispo: number, grasCorps = false): number[] {
  const entetes = ligneAuFormat(doc.entetes, doc.entetes.length);
  return largeursColonnes(mesurerColonnes(entetes, lignesAMesurer(doc, grasCorps), taille, largeurDispo), largeurDispo, doc.largeursColonnes);
}

// ---- Blocks and their heights ------------------------------------------------------------------

interface Contexte {
  doc: DocumentA4;
  orientation: Orientation;
  /** Width between the side margins. */
  largeur: number;
  /** Height between the top and bottom margins, less the reserve. */
  hauteurPage: number;
}

function hauteurTete(c: Contexte): number {
  const e = MESURES_PDF.entete;
  const colonne = (c.largeur - e.largeurLogo - 2 * e.gouttiere) / 2;
  const gauche = lignesOrganisme(c.doc).reduce((h, t) => h + hauteurBloc(t, colonne, e.organisme, true), 0);
  const droite = hauteurBloc(lignesReferences(c.doc).join('\n'), colonne, e.references);
  const logo = imagesStructure(c.doc.structure ?? ({} as DocumentA4['structure'])).logo ? e.logo[1] : 0;
  return (
    MESURES_PDF.bandeau.hauteur +
    MESURES_PDF.bandeau.apres +
    Math.max(gauche, droite, logo) +
    e.apres +
    MESURES_PDF.filets.hauteur +
    MESURES_PDF.filets.apres
  );
}

function hauteurTitre(c: Contexte): number {
  const titre = hauteurBloc(String(c.doc.titre ?? '').toUpperCase(), c.largeur, MESURES_PDF.titre, true);
  if (!nonVide(c.doc.sousTitre)) return titre + MESURES_PDF.titreApres;
  return (
    titre +
    MESURES_PDF.titreApresAvecSousTitre +
    hauteurBloc(c.doc.sousTitre, c.largeur, MESURES_PDF.sousTitre.taille) +
    MESURES_PDF.sousTitre.apres
  );
}

/** The width a box's text has: its column less the box's paddings and rules. */
function largeurTexteBoite(c: Contexte, pleine: boolean): number {
  const b = MESURES_PDF.boite;
  if (pleine) return c.largeur - b.margesPleine[0] - b.margesPleine[1] - 2 * b.trait;
  const n = c.orientation === 'landscape' ? 3 : 2;
  const colonne = (c.largeur - (n - 1) * b.gouttiere) / n;
  return colonne - b.marges[0] - b.marges[1] - 2 * b.trait;
}

/** A box's value as the PDF writes it, its size and weight. */
export function styleValeurBoite(paire: PaireFiche, pleine: boolean): { texte: string; taille: number; gras: boolean } {
  const b = MESURES_PDF.boite;
  const montant = !pleine && paire.estMontant === true;
  return { texte: lierMontants(String(paire.valeur ?? '')), taille: pleine ? b.valeurPleine : b.valeur, gras: montant };
}

function hauteurBoite(c: Contexte, paire: PaireFiche, pleine: boolean): number {
  const b = MESURES_PDF.boite;
  const largeur = largeurTexteBoite(c, pleine);
  const v = styleValeurBoite(paire, pleine);
  return (
    2 * b.trait +
    b.marges[2] +
    b.marges[3] +
    hauteurBloc(String(paire.libelle ?? '').toUpperCase(), largeur, b.libelle, true) +
    b.sousLibelle +
    hauteurBloc(v.texte, largeur, v.taille, v.gras)
  );
}

function hauteurRangeeBoites(c: Contexte, paires: readonly PaireFiche[], pleine: boolean): number {
  return Math.max(0, ...paires.map((p) => hauteurBoite(c, p, pleine))) + MESURES_PDF.boite.apres;
}

/** The main table's measures: font, paddings, widths, and each row's height. */
interface MesuresTableau {
  taille: number;
  marges: { h: number; v: number };
  largeurs: number[];
  hauteurEntete: number;
}

function mesuresTableau(c: Contexte, lignes: readonly LigneMesuree[]): MesuresTableau {
  const doc = c.doc;
  const n = doc.entetes.length;
  const taille = tailleTableau(n, c.orientation);
  const marges = margesTableau(doc.densiteTableau, c.orientation);
  const t = MESURES_PDF.tableau;
  const dispo = c.largeur - n * 2 * marges.h - 2 * t.traitFort - (n - 1) * t.traitFin;
  const largeurs = largeursColonnes(mesurerColonnes(ligneAuFormat(doc.entetes, n), lignes, taille, dispo), dispo, doc.largeursColonnes);
  const entete = ligneAuFormat(doc.entetes, n);
  const hauteurEntete = Math.max(
    ...entete.map((texte, j) => hauteurBloc(texte, largeurs[j]!, taille, true) + hauteurMarge(margeCelluleVerticale(doc.alignementsEntetes?.[j]?.v, doc.alignementsEntetes?.[j]?.pad))),
  );
  return { taille, marges, largeurs, hauteurEntete: hauteurEntete + 2 * marges.v };
}

function rangee(m: MesuresTableau, indice: number, ligne: LigneMesuree): RangeePlan {
  const { textes, entieres, gras } = ligne;
  // A cell is kept on one line when it is a whole value its column holds.
  return { indice, textes: [...textes], insecables: textes.map((t, j) => entieres[j]! && largeurTexte(t, m.taille, gras) <= m.largeurs[j]!) };
}

function hauteurRangee(c: Contexte, m: MesuresTableau, r: RangeePlan): number {
  const totaux = r.indice < 0;
  const reglages = totaux ? undefined : c.doc.alignementsCellules?.[r.indice];
  let contenu = 0;
  for (let j = 0; j < r.textes.length; j++) {
    const t = r.textes[j]!;
    // A cell on one line is found by its width alone (a non-breaking blank is as wide as a blank);
    // only a longer one is broken, with its amounts glued as the PDF writes them.
    const uneLigne = r.insecables[j] || (!t.includes('\n') && largeurTexte(t.trimEnd(), m.taille, totaux) <= m.largeurs[j]!);
    const lignes = uneLigne ? 1 : couperLignes(texteCellulePdf(t, false), m.largeurs[j]!, m.taille, totaux).length;
    const reglage = reglages?.[j];
    contenu = Math.max(contenu, lignes * hauteurLigne(m.taille) + hauteurMarge(margeCelluleVerticale(reglage?.v, reglage?.pad)));
  }
  return contenu + 2 * m.marges.v;
}


/**
 * The lines of each cell of a row, for cutting it: a cell kept on one line is one line.
 */
function lignesRangee(m: MesuresTableau, r: RangeePlan): LigneTexte[][] {
  const totaux = r.indice < 0;
  return r.textes.map((t, j) =>
    r.insecables[j] ? [{ texte: t, fin: true }] : lignesTexte(texteCellulePdf(t, false), m.largeurs[j]!, m.taille, totaux),
  );
}

/** The start of a row, `n` lines of each cell, and what is left of it (null when nothing is). */
function debutRangee(r: RangeePlan, lignes: LigneTexte[][], n: number): [RangeePlan, LigneTexte[][] | null] {
  const partie: RangeePlan = {
    indice: r.indice,
    textes: lignes.map((l) => joindreLignes(l.slice(0, n))),
    insecables: r.insecables.map((ins, j) => ins && lignes[j]!.length > 0 && (r.suite ?? false) === false),
    ...(r.suite && { suite: true }),
  };
  const restes = lignes.map((l) => l.slice(n));
  return [partie, restes.some((l) => l.length > 0) ? restes : null];
}

// ---- Sections --------------------------------------------------------------------------------------

function largeurSection(c: Contexte, s: SectionDocument): number {
  const cadre = MESURES_PDF.section.cadre;
  return s.encadre === 'simple' || s.encadre === 'juridique' ? c.largeur - cadre.marges[0] - cadre.marges[1] - 2 * cadre.trait : c.largeur;
}

/** A section's small table: equal columns of the section's width. */
export function largeursTableauSection(largeurSectionPt: number, n: number): number[] {
  const t = MESURES_PDF.section.tableau;
  const dispo = largeurSectionPt - n * (t.marges[0] + t.marges[1]) - (n + 1) * t.trait;
  return Array.from({ length: n }, () => dispo / n);
}

/** How far a section's points stand in from its edge: their margin and their bullet. */
function retraitPoints(): number {
  const ms = MESURES_PDF.section;
  return ms.margesPoints[0] + largeurTexte('9. ', ms.point);
}

function hauteurSection(c: Contexte, s: SectionDocument, suite: boolean): number {
  const ms = MESURES_PDF.section;
  const largeur = largeurSection(c, s);
  let h = suite ? 0 : hauteurBloc(String(s.titre ?? ''), largeur, ms.titre, true) + ms.titreApres;
  for (const p of s.paragraphes ?? []) h += hauteurBloc(String(p), largeur, ms.paragraphe, false, ms.interligneParagraphe) + ms.paragrapheApres;
  if (s.points && s.points.length > 0) {
    const retrait = retraitPoints();
    h += ms.margesPoints[1] + ms.margesPoints[3];
    for (const p of s.points) h += hauteurBloc(String(p), largeur - retrait, ms.point, false, ms.interlignePoint);
  }
  const n = s.tableau?.entetes?.length ?? 0;
  if (s.tableau && n > 0) {
    const t = ms.tableau;
    const largeurs = largeursTableauSection(largeur, n);
    const hauteurLignePdf = (ligne: readonly unknown[], grasse: boolean) =>
      Math.max(...ligneAuFormat(ligne, n).map((texte, j) => hauteurBloc(lierMontants(texte), largeurs[j]!, t.taille, grasse))) + t.marges[2] + t.marges[3];
    h += t.avant + t.apres + (s.tableau.lignes.length + 2) * t.trait + hauteurLignePdf(s.tableau.entetes, true);
    for (const l of s.tableau.lignes ?? []) h += hauteurLignePdf(l, false);
  }
  if (s.encadre === 'simple' || s.encadre === 'juridique') h += ms.cadre.marges[2] + ms.cadre.marges[3] + 2 * ms.cadre.trait;
  return h + ms.marge[1] + ms.marge[3];
}

/** A section's pieces in their order: its paragraphs, its points, its table's rows. */
type PieceSection = { paragraphe: string } | { point: string } | { ligne: string[] };

function piecesSection(s: SectionDocument): PieceSection[] {
  return [
    ...(s.paragraphes ?? []).map((p) => ({ paragraphe: String(p) })),
    ...(s.points ?? []).map((p) => ({ point: String(p) })),
    ...(s.tableau?.lignes ?? []).map((l) => ({ ligne: l })),
  ];
}

/** `partie` with one more piece. */
function avecPiece(partie: SectionDocument, piece: PieceSection): SectionDocument {
  if ('paragraphe' in piece) return { ...partie, paragraphes: [...partie.paragraphes, piece.paragraphe] };
  if ('point' in piece) return { ...partie, points: [...(partie.points ?? []), piece.point] };
  return partie.tableau ? { ...partie, tableau: { ...partie.tableau, lignes: [...partie.tableau.lignes, piece.ligne] } } : partie;
}

const partieVide = (s: SectionDocument): SectionDocument => ({
  ...s,
  paragraphes: [],
  points: [],
  tableau: s.tableau ? { entetes: s.tableau.entetes, lignes: [] } : undefined,
});

const estPartieVide = (s: SectionDocument) => s.paragraphes.length === 0 && (s.points ?? []).length === 0 && (s.tableau?.lignes.length ?? 0) === 0;

// ---- Closing blocks -----------------------------------------------------------------------------

function hauteurSomme(c: Contexte): number {
  const s = MESURES_PDF.somme;
  const texte = `Arrêté le présent document à la somme de : ${c.doc.mentionSommeEnLettres ?? ''}.`;
  return s.avant + s.apres + 2 * s.trait + s.marges[2] + s.marges[3] + hauteurBloc(texte, c.largeur - s.marges[0] - s.marges[1] - 2 * s.trait, s.taille, true);
}

function hauteurMention(c: Contexte): number {
  const m = MESURES_PDF.mention;
  return m.avant + m.apres + hauteurBloc(String(c.doc.mentionValidationJuridique ?? ''), c.largeur, m.taille);
}

function hauteurBlocSignataire(c: Contexte, largeur: number): number {
  const s = MESURES_PDF.signature;
  const t = textesSignature(c.doc);
  const { signature, cachet } = imagesStructure(c.doc.structure ?? ({} as DocumentA4['structure']));
  let h = hauteurBloc(t.lieu, largeur, s.lieu) + s.lieuApres + hauteurBloc(t.fonction, largeur, s.fonction, true) + s.fonctionApres;
  if (signature || cachet) {
    h += s.imagesAvant + Math.max(signature ? s.signature[1] : 0, cachet ? s.cachet[1] : 0) + s.imagesApres + hauteurLigne(s.note) + s.noteApres;
  } else {
    h += s.videAvant + hauteurLigne(s.vide) + s.videApres;
  }
  if (t.nom !== '') h += hauteurBloc(t.nom, largeur, s.nom, true);
  return h;
}

function hauteurSignature(c: Contexte): number {
  const s = MESURES_PDF.signature;
  if (nonVide(c.doc.mentionSignatureSecondaire)) {
    const d = s.secondaire;
    const colonne = (c.largeur - d.gouttiere) / 2;
    const gauche = d.mentionAvant + hauteurBloc(c.doc.mentionSignatureSecondaire, colonne, d.mention, true) + d.mentionApres + hauteurLigne(d.note);
    return Math.max(gauche, d.blocAvant + hauteurBlocSignataire(c, colonne));
  }
  return s.avant + hauteurBlocSignataire(c, s.largeur);
}

// ---- Laying the blocks on pages --------------------------------------------------------------------

/** The page room of an orientation: between the margins, less the reserve. */
export function hauteurPagePlan(orientation: Orientation): number {
  const g = geometrieA4(orientation);
  return g.hauteurPt - g.margePt - MESURES_PDF.margeBas - RESERVE_PAGE;
}

export function largeurPagePlan(orientation: Orientation): number {
  const g = geometrieA4(orientation);
  return g.largeurPt - 2 * g.margePt;
}

/** The plan of `doc`: its blocks on pages, in order. */
export function planDocument(doc: DocumentA4): PlanDocument {
  const orientation: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const c: Contexte = { doc, orientation, largeur: largeurPagePlan(orientation), hauteurPage: hauteurPagePlan(orientation) };
  const pages: BlocPlan[][] = [[]];
  let reste = c.hauteurPage;
  const page = () => pages[pages.length - 1]!;
  const nouvellePage = () => {
    pages.push([]);
    reste = c.hauteurPage;
  };
  /** Puts a block on the current page, or on a new one when it does not fit and the page holds something. */
  const poser = (bloc: BlocPlan, hauteur: number) => {
    if (hauteur > reste && page().length > 0) nouvellePage();
    page().push(bloc);
    reste -= hauteur;
  };

  poser({ type: 'tete' }, hauteurTete(c));
  poser({ type: 'titre' }, hauteurTitre(c));

  for (const bloc of rangeesBoites(doc.pairesFiche ?? [], orientation)) {
    const hauteur = hauteurRangeeBoites(c, bloc.paires, bloc.pleine);
    if (hauteur <= c.hauteurPage) poser(bloc, hauteur);
    else for (const paire of bloc.paires) poserBoiteCoupee(paire);
  }

  /** A box taller than a page, across the width: each part takes the lines the page has room for. */
  function poserBoiteCoupee(paire: PaireFiche) {
    const v = styleValeurBoite(paire, true);
    let lignes = lignesTexte(v.texte, largeurTexteBoite(c, true), v.taille, v.gras);
    const cadre = hauteurRangeeBoites(c, [{ ...paire, valeur: '' }], true) - hauteurLigne(v.taille);
    while (lignes.length > 0) {
      const n = Math.min(lignes.length, Math.floor((reste - cadre) / hauteurLigne(v.taille)));
      if (n < 1 && page().length > 0) {
        nouvellePage();
        continue;
      }
      const prises = Math.max(1, n);
      const partie: PaireFiche = { ...paire, valeur: joindreLignes(lignes.slice(0, prises)), pleineLargeur: true };
      poser({ type: 'boites', paires: [partie], pleine: true }, hauteurRangeeBoites(c, [partie], true));
      lignes = lignes.slice(prises);
    }
  }

  let mesures: MesuresTableau | null = null;
  if (doc.entetes && doc.entetes.length > 0) {
    const mesurees = lignesAMesurer(doc);
    const m = mesuresTableau(c, mesurees);
    mesures = m;
    const totaux = doc.ligneTotaux && doc.ligneTotaux.length > 0;
    const toutes: RangeePlan[] = mesurees.map((l, i) => rangee(m, totaux && i === mesurees.length - 1 ? -1 : i, l));
    let partie: RangeePlan[] = [];
    // The part's rows' heights, summed as they come: a part's height is its rules, header and rows.
    let somme = 0;
    const hauteurAvec = (hauteurs: number, nombre: number) => {
      const t = MESURES_PDF.tableau;
      const traits = nombre === 0 ? 2 * t.traitFort : 3 * t.traitFort + (nombre - 1) * t.traitFin;
      return traits + m.hauteurEntete + hauteurs + t.apres;
    };
    const fermer = () => {
      if (partie.length === 0) return;
      page().push({ type: 'tableau', rangees: partie, totaux: partie.some((r) => r.indice < 0) });
      reste -= hauteurAvec(somme, partie.length);
      partie = [];
      somme = 0;
    };
    const ajouter = (r: RangeePlan, h: number) => {
      partie.push(r);
      somme += h;
    };
    // The most a cell's vertical alignment adds to a row: a "confort" margin above and below.
    const surplusAlignement = 8;
    for (const r of toutes) {
      const h = hauteurRangee(c, m, r);
      if (hauteurAvec(somme + h, partie.length + 1) <= reste) {
        ajouter(r, h);
        continue;
      }
      // A row that a fresh page holds goes there whole.
      if (hauteurAvec(h, 1) <= c.hauteurPage) {
        fermer();
        if (page().length > 0) nouvellePage();
        ajouter(r, h);
        continue;
      }
      // Taller than a page: its cells are cut at their lines, in step, each part filling the room left.
      let courante: RangeePlan = r;
      let lignes: LigneTexte[][] | null = lignesRangee(m, r);
      while (lignes) {
        const place = reste - hauteurAvec(somme, partie.length + 1) - 2 * m.marges.v - surplusAlignement;
        const k = Math.floor(place / hauteurLigne(m.taille));
        if (k < 1 && (partie.length > 0 || page().length > 0)) {
          fermer();
          nouvellePage();
          continue;
        }
        const [debut, suite] = debutRangee(courante, lignes, Math.max(1, k));
        ajouter(debut, hauteurRangee(c, m, debut));
        lignes = suite;
        courante = { ...courante, suite: true };
      }
    }
    if (toutes.length === 0) ajouter({ indice: -2, textes: [], insecables: [] }, 0);
    fermer();
    // Headers without rows: the header row alone, as the PDF draws it.
    const dernier = page().at(-1);
    if (dernier?.type === 'tableau' && dernier.rangees[0]?.indice === -2) dernier.rangees = [];
  }

  for (const s of doc.sections ?? []) {
    const h = hauteurSection(c, s, false);
    if (h <= reste || (h <= c.hauteurPage && page().length > 0)) {
      poser({ type: 'section', section: s, suite: false }, h);
      continue;
    }
    poserSectionCoupee(s);
  }

  /**
   * A section taller than the room left: its pieces fill each page in turn, a paragraph cut at its
   * lines when the page has room for its start.
   */
  function poserSectionCoupee(s: SectionDocument) {
    const ms = MESURES_PDF.section;
    const largeur = largeurSection(c, s);
    let suite = false;
    let courante = partieVide(s);
    const emettre = () => {
      poser({ type: 'section', section: courante, suite }, hauteurSection(c, courante, suite));
      suite = true;
      courante = partieVide(s);
    };
    const pieces = piecesSection(s);
    for (let i = 0; i < pieces.length; i++) {
      const piece = pieces[i]!;
      const essai = avecPiece(courante, piece);
      if (hauteurSection(c, essai, suite) <= reste) {
        courante = essai;
        continue;
      }
      if ('paragraphe' in piece) {
        const lignes = lignesTexte(piece.paragraphe, largeur, ms.paragraphe);
        const sans = hauteurSection(c, avecPiece(courante, { paragraphe: '' }), suite) - hauteurLigne(ms.paragraphe, ms.interligneParagraphe);
        const k = Math.min(lignes.length - 1, Math.floor((reste - sans) / hauteurLigne(ms.paragraphe, ms.interligneParagraphe)));
        if (k >= 1) {
          courante = avecPiece(courante, { paragraphe: joindreLignes(lignes.slice(0, k)) });
          emettre();
          nouvellePage();
          pieces.splice(i + 1, 0, { paragraphe: joindreLignes(lignes.slice(k)) });
          continue;
        }
      }
      if (!estPartieVide(courante)) {
        emettre();
        nouvellePage();
        i--;
        continue;
      }
      if (page().length > 0) {
        nouvellePage();
        i--;
        continue;
      }
      // A point or a row alone taller than a page: it goes on its page as it is.
      courante = essai;
    }
    if (!estPartieVide(courante) || !suite) emettre();
  }

  if (nonVide(doc.mentionSommeEnLettres)) poser({ type: 'somme' }, hauteurSomme(c));
  if (nonVide(doc.mentionValidationJuridique)) poser({ type: 'mention' }, hauteurMention(c));
  if (doc.signable) poser({ type: 'signature' }, hauteurSignature(c));

  return {
    pages,
    largeurs: mesures?.largeurs ?? [],
    tailleTableau: mesures?.taille ?? tailleTableau(0, orientation),
  };
}

/** The boxes in rows: 3 per row in landscape, 2 in portrait; a full-width pair stands alone. */
export function rangeesBoites(
  paires: readonly PaireFiche[],
  orientation: Orientation | undefined,
): { type: 'boites'; paires: PaireFiche[]; pleine: boolean }[] {
  const parLigne = orientation === 'landscape' ? 3 : 2;
  const rangees: { type: 'boites'; paires: PaireFiche[]; pleine: boolean }[] = [];
  let enCours: PaireFiche[] = [];
  const vider = () => {
    if (enCours.length > 0) rangees.push({ type: 'boites', paires: enCours, pleine: false });
    enCours = [];
  };
  for (const paire of paires) {
    if (paire.pleineLargeur) {
      vider();
      rangees.push({ type: 'boites', paires: [paire], pleine: true });
    } else {
      enCours.push(paire);
      if (enCours.length === parLigne) vider();
    }
  }
  vider();
  return rangees;
}

