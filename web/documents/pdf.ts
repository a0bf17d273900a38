// The PDF builder: a DocumentA4 becomes a pdfmake definition (pure), then a PDF in Base64, then a
// saved file. All sizes are PDF points; a margin is [left, top, right, bottom].
import type { Column, Content, ContextPageSize, CustomTableLayout, TDocumentDefinitions } from 'pdfmake/interfaces';
import { enregistrerFichier, type ResultatFichier } from './fichiers';
import { definitionEnPdfBase64, policePdf } from './chargeurPdf';
import { estValeurInsecable, lierMontants } from './insecables';
import { imagesStructure, ligneAuFormat, nomSignataire, type DocumentA4, type PaireFiche, type SectionDocument } from './modele';
import {
  formatA4,
  geometrieA4,
  margesCellulePdf,
  type AlignementCellule,
  type Densite,
  type Orientation,
} from './preferences';

export { chargerPdfmake, definitionEnPdfBase64, policePdf } from './chargeurPdf';

export const COULEURS = Object.freeze({
  bleu: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  libelle: '#475569',
  references: '#334155',
  pied: '#5A6070',
  note: '#64748B',
  fondClair: '#F8FAFC',
  fondMontant: '#EEF2FF',
  fondJuridique: '#FFFBEB',
  fondTotaux: '#E4E7EC',
  traitBoite: '#CBD5E1',
  traitInterne: '#94A3B8',
  traitExterne: '#64748B',
  blanc: '#FFFFFF',
});

type Marges = [number, number, number, number];

/** A one-cell table's frame: uniform lines and paddings. */
function cadre(largeur: number, couleur: string, [gauche, droite, haut, bas]: Marges): CustomTableLayout {
  return {
    hLineWidth: () => largeur,
    vLineWidth: () => largeur,
    hLineColor: () => couleur,
    vLineColor: () => couleur,
    paddingLeft: () => gauche,
    paddingRight: () => droite,
    paddingTop: () => haut,
    paddingBottom: () => bas,
  };
}

/** A filled one-cell table holding `contenu`. */
function encadrer(contenu: Content, fond: string, disposition: CustomTableLayout, marge: Marges): Content {
  return { table: { widths: ['*'], body: [[{ stack: [contenu], fillColor: fond }]] }, layout: disposition, margin: marge };
}

/** The blue-to-gold stripe at 74 % of `largeur`. */
export function bandeauPdf(largeur: number, hauteur: number, marge: Marges): Content {
  const bleu = Math.round(largeur * 0.74);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: bleu, h: hauteur, color: COULEURS.bleu },
      { type: 'rect', x: bleu, y: 0, w: largeur - bleu, h: hauteur, color: COULEURS.or },
    ],
    margin: marge,
  };
}

/** The blue rule and the gold one 3 points below it. */
export function filetsPdf(largeur: number, epaisseurs: [number, number], marge: Marges): Content {
  return {
    canvas: [
      { type: 'line', x1: 0, y1: 0, x2: largeur, y2: 0, lineWidth: epaisseurs[0], lineColor: COULEURS.bleu },
      { type: 'line', x1: 0, y1: 3, x2: largeur, y2: 3, lineWidth: epaisseurs[1], lineColor: COULEURS.or },
    ],
    margin: marge,
  };
}

const nonVide = (t: string | undefined | null): t is string => typeof t === 'string' && t.trim() !== '';

function entete(doc: DocumentA4, logo: string | undefined): Content {
  const s = doc.structure;
  const lignesDroite = [
    ...String(s?.mentionsDroite ?? '').split(/\r?\n/),
    nonVide(doc.reference) ? `Réf. : ${doc.reference}` : '',
    `Date : ${doc.dateDocument ?? ''}`,
  ].filter(nonVide);
  return {
    columns: [
      {
        width: '*',
        stack: [s?.nomOrganisme, ...(s?.niveaux ?? [])].filter(nonVide).map((t) => ({ text: t })),
        fontSize: 9.5,
        bold: true,
        color: COULEURS.bleu,
      },
      logo ? { width: 108, image: logo, fit: [96, 54], alignment: 'center' } : { width: 108, text: '' },
      { width: '*', text: lignesDroite.join('\n'), alignment: 'right', fontSize: 8.5, color: COULEURS.references },
    ],
    columnGap: 10,
    margin: [0, 0, 0, 10],
  };
}

function boite(paire: PaireFiche, pleine: boolean): Content {
  const libelle: Content = {
    text: String(paire.libelle ?? '').toUpperCase(),
    fontSize: 7.5,
    bold: true,
    color: COULEURS.libelle,
    margin: [0, 0, 0, 2],
  };
  const montant = !pleine && paire.estMontant === true;
  const valeur: Content = montant
    ? { text: lierMontants(String(paire.valeur ?? '')), fontSize: 9.5, bold: true, color: COULEURS.bleu, alignment: 'right' }
    : { text: lierMontants(String(paire.valeur ?? '')), fontSize: pleine ? 9.2 : 9.5, color: COULEURS.texte, alignment: 'left' };
  const fond = montant ? COULEURS.fondMontant : COULEURS.fondClair;
  const marges: Marges = pleine ? [7, 7, 5, 5] : [6, 6, 5, 5];
  return encadrer({ stack: [libelle, valeur] }, fond, cadre(0.65, COULEURS.traitBoite, marges), pleine ? [0, 0, 0, 6] : [0, 0, 0, 0]);
}

/** The label/value boxes: rows of 3 (landscape) or 2 (portrait); a full-width pair stands alone. */
export function boitesLibelleValeur(paires: readonly PaireFiche[], orientation: Orientation | undefined): Content[] {
  const parLigne = orientation === 'landscape' ? 3 : 2;
  const blocs: Content[] = [];
  let enCours: PaireFiche[] = [];
  const vider = () => {
    if (enCours.length === 0) return;
    const colonnes: Column[] = enCours.map((p) => ({ width: '*', stack: [boite(p, false)] }));
    // A short row keeps the width of a full row's boxes.
    while (colonnes.length < parLigne) colonnes.push({ width: '*', text: '' });
    blocs.push({ columns: colonnes, columnGap: 8, margin: [0, 0, 0, 6] });
    enCours = [];
  };
  for (const paire of paires) {
    if (paire.pleineLargeur) {
      vider();
      blocs.push(boite(paire, true));
    } else {
      enCours.push(paire);
      if (enCours.length === parLigne) vider();
    }
  }
  vider();
  return blocs;
}

/** Vertical alignment inside a cell, made with an outer margin; nothing for the plain middle. */
export function margeCelluleVerticale(v: AlignementCellule['v'], pad: Densite | undefined): Marges | undefined {
  const pas = pad === 'confort' ? 4 : pad === 'compact' ? 1.5 : 2.5;
  if (v === 'top') return [0, 0, 0, 2 * pas];
  if (v === 'bottom') return [0, 2 * pas, 0, 0];
  if (pad === 'confort') return [0, 4, 0, 4];
  return undefined;
}

function avecMarge<T extends object>(cellule: T, reglage: AlignementCellule | undefined): T {
  const marge = margeCelluleVerticale(reglage?.v, reglage?.pad);
  return marge ? { ...cellule, margin: marge } : cellule;
}

/**
 * A table cell's text: an amount, a date or a reference alone never wraps; the amounts inside a
 * longer text are glued by non-breaking blanks, so that the line breaker keeps each one whole.
 */
function texteCellule(texte: string): { text: string; noWrap?: boolean } {
  return estValeurInsecable(texte) ? { text: texte, noWrap: true } : { text: lierMontants(texte) };
}

/** A word this long would make its column as wide as itself, pushing the others off the page. */
const MOT_TROP_LONG = /\S{31}/;

/**
 * Column widths when the document gives none: a column of values kept whole takes its content's
 * width, the others share the rest, so an amount column is never narrower than its amounts. A
 * column holding an overlong word gets a fixed share of the page, inside which the word is cut.
 */
function largeursParDefaut(lignes: readonly (readonly string[])[], n: number, largeurUtile: number): Array<string | number> {
  const largeurs = Array.from({ length: n }, (_, j): string | number => {
    const valeurs = lignes.map((l) => l[j] ?? '').filter((t) => t.trim() !== '');
    if (valeurs.some((t) => MOT_TROP_LONG.test(t) && !estValeurInsecable(t))) return Math.floor(largeurUtile / n);
    return valeurs.length > 0 && valeurs.every(estValeurInsecable) ? 'auto' : '*';
  });
  return largeurs.includes('*') || largeurs.some((l) => typeof l === 'number') ? largeurs : Array<string>(n).fill('*');
}

/**
 * A cell this long may not fit one page: a row that must stay whole and cannot would make the
 * library drop the whole table, so such a table lets its rows run onto the next page instead.
 */
const LONGUEUR_CELLULE_SECABLE = 500;
const lignesInsecables = (lignes: readonly (readonly string[])[]) => lignes.every((l) => l.every((t) => t.length <= LONGUEUR_CELLULE_SECABLE));

function tableauPrincipal(doc: DocumentA4, orientation: Orientation): Content {
  const n = doc.entetes.length;
  const taille = orientation === 'landscape' ? (n >= 8 ? 8 : 8.5) : n >= 6 ? 8.2 : 9;
  const densite = margesCellulePdf[doc.densiteTableau ?? 'normal'] ?? margesCellulePdf.normal;
  const padH = orientation === 'landscape' ? densite.horizontal : Math.max(3.5, densite.horizontal - 0.5);
  const padV = densite.vertical;
  const alignements = doc.alignements ?? [];

  const enTetes = ligneAuFormat(doc.entetes, n).map((texte, j) => {
    const reglage = doc.alignementsEntetes?.[j];
    return avecMarge(
      { text: texte, bold: true, fontSize: taille, color: COULEURS.blanc, fillColor: COULEURS.bleu, alignment: reglage?.h ?? alignements[j] ?? 'left' },
      reglage,
    );
  });
  const corps = (doc.lignes ?? []).map((ligne, i) =>
    ligneAuFormat(ligne, n).map((texte, j) => {
      const reglage = doc.alignementsCellules?.[i]?.[j];
      const cellule = { ...texteCellule(texte), fontSize: taille, alignment: reglage?.h ?? alignements[j] ?? 'left' };
      return avecMarge(i % 2 === 1 ? { ...cellule, fillColor: COULEURS.fondClair } : cellule, reglage);
    }),
  );
  const totaux =
    doc.ligneTotaux && doc.ligneTotaux.length > 0
      ? [
          ligneAuFormat(doc.ligneTotaux, n).map((texte, j) => ({
            ...texteCellule(texte),
            bold: true,
            fontSize: taille,
            fillColor: COULEURS.fondTotaux,
            alignment: alignements[j] ?? 'left',
          })),
        ]
      : [];
  const textes = [...(doc.lignes ?? []).map((l) => ligneAuFormat(l, n)), ...(doc.ligneTotaux ? [ligneAuFormat(doc.ligneTotaux, n)] : [])];
  const largeurs = doc.largeursColonnes?.length === n ? doc.largeursColonnes : largeursParDefaut(textes, n, geometrieA4(orientation).largeurUtilePt);
  const disposition: CustomTableLayout = {
    hLineWidth: (i, noeud) => (i === 0 || i === 1 || i === noeud.table.body.length ? 0.9 : 0.65),
    vLineWidth: (i) => (i === 0 || i === n ? 0.9 : 0.65),
    hLineColor: (i, noeud) => (i === 0 || i === noeud.table.body.length ? COULEURS.traitExterne : COULEURS.traitInterne),
    vLineColor: (i) => (i === 0 || i === n ? COULEURS.traitExterne : COULEURS.traitInterne),
    paddingLeft: () => padH,
    paddingRight: () => padH,
    paddingTop: () => padV,
    paddingBottom: () => padV,
  };
  return {
    table: { headerRows: 1, dontBreakRows: lignesInsecables(textes), widths: largeurs, body: [enTetes, ...corps, ...totaux] },
    layout: disposition,
    margin: [0, 0, 0, 8],
  } as Content;
}

function tableauSection(tableau: NonNullable<SectionDocument['tableau']>, largeurUtile: number): Content | null {
  const n = tableau.entetes?.length ?? 0;
  if (n === 0) return null;
  const enTetes = ligneAuFormat(tableau.entetes, n).map((t) => ({ text: t, bold: true, color: COULEURS.blanc, fillColor: COULEURS.bleu, fontSize: 8.2 }));
  const textes = (tableau.lignes ?? []).map((ligne) => ligneAuFormat(ligne, n));
  const corps = textes.map((ligne, i) =>
    ligne.map((t) => (i % 2 === 1 ? { ...texteCellule(t), fontSize: 8.2, fillColor: COULEURS.fondClair } : { ...texteCellule(t), fontSize: 8.2 })),
  );
  return {
    table: { headerRows: 1, dontBreakRows: lignesInsecables(textes), widths: largeursParDefaut(textes, n, largeurUtile), body: [enTetes, ...corps] },
    layout: cadre(0.7, COULEURS.traitInterne, [5, 5, 4, 4]),
    margin: [0, 4, 0, 4],
  } as Content;
}

function section(s: SectionDocument, largeurUtile: number): Content {
  const pile: Content[] = [
    { text: String(s.titre ?? ''), bold: true, fontSize: 10.5, color: COULEURS.bleu, margin: [0, 0, 0, 4] },
    ...(s.paragraphes ?? []).map((p): Content => ({ text: String(p), fontSize: 9, lineHeight: 1.35, margin: [0, 0, 0, 4] })),
  ];
  if (s.points && s.points.length > 0) {
    pile.push({ ul: s.points.map(String), fontSize: 8.8, lineHeight: 1.3, margin: [8, 2, 0, 4] });
  }
  // A framed section's table is narrower than the page by the frame's paddings.
  const tableau = s.tableau ? tableauSection(s.tableau, largeurUtile - 20) : null;
  if (tableau) pile.push(tableau);
  if (s.encadre === 'simple' || s.encadre === 'juridique') {
    const juridique = s.encadre === 'juridique';
    return encadrer(
      { stack: pile },
      juridique ? COULEURS.fondJuridique : COULEURS.fondClair,
      cadre(0.75, juridique ? COULEURS.or : COULEURS.traitBoite, [8, 8, 6, 6]),
      [0, 3, 0, 7],
    );
  }
  return { stack: pile, margin: [0, 3, 0, 7] };
}

function sommeEnLettres(mention: string): Content {
  return encadrer(
    {
      text: [
        { text: 'Arrêté le présent document à la somme de : ', bold: true, color: COULEURS.bleu },
        { text: mention, bold: true, color: COULEURS.texte },
        '.',
      ],
      fontSize: 9.2,
    },
    COULEURS.fondMontant,
    cadre(0.8, COULEURS.bleu, [8, 8, 6, 6]),
    [0, 6, 0, 6],
  );
}

/** Images side by side, centred in their column. */
function rangeeImages(images: Column[], ecart: number, marge: Marges): Content {
  return { columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }], columnGap: ecart, margin: marge };
}

function blocSignature(doc: DocumentA4, signature: string | undefined, cachet: string | undefined): Content[] {
  const s = doc.structure;
  const bloc: Content[] = [
    {
      text: `Fait à ${nonVide(s?.villeSignature) ? s.villeSignature : '________'}, le ${doc.dateDocument ?? ''}`,
      fontSize: 8.5,
      color: COULEURS.libelle,
      margin: [0, 0, 0, 5],
    },
    { text: nonVide(s?.signataireFonction) ? s.signataireFonction : 'Le Responsable', bold: true, fontSize: 10, margin: [0, 0, 0, 8] },
  ];
  if (signature || cachet) {
    const images: Column[] = [];
    if (signature) images.push({ width: 'auto', stack: [{ image: signature, fit: [105, 64] }] });
    if (cachet) images.push({ width: 'auto', stack: [{ image: cachet, fit: [72, 72] }] });
    bloc.push(rangeeImages(images, 8, [0, 2, 0, 6]));
    bloc.push({ text: 'Signature importée', fontSize: 7, italics: true, color: COULEURS.note, margin: [0, 0, 0, 4] });
  } else {
    bloc.push({ text: 'Signature et cachet', fontSize: 8, color: COULEURS.pied, margin: [0, 18, 0, 32] });
  }
  const nom = s ? nomSignataire(s) : '';
  if (nom !== '') bloc.push({ text: nom, bold: true, fontSize: 10, color: COULEURS.bleu });
  return bloc;
}

function placementSignature(doc: DocumentA4, bloc: Content[]): Content {
  const colonnes: Content = nonVide(doc.mentionSignatureSecondaire)
    ? {
        columns: [
          {
            width: '*',
            alignment: 'center',
            stack: [
              { text: doc.mentionSignatureSecondaire, bold: true, fontSize: 9.5, margin: [0, 18, 0, 28] },
              { text: 'Signature manuscrite après lecture', fontSize: 8, color: COULEURS.note },
            ],
          },
          { width: '*', alignment: 'center', stack: bloc, margin: [0, 14, 0, 0] },
        ],
        columnGap: 16,
      }
    : { columns: [{ width: '*', text: '' }, { width: 240, alignment: 'center', stack: bloc, margin: [0, 18, 0, 0] }] };
  return { stack: [colonnes], unbreakable: true };
}

/**
 * The document's title in the PDF's information, shown by readers in place of the file name: a
 * screen reader announces it and a file list can show it. An empty title leaves both out.
 */
export function informationsTitrePdf(titre: string | undefined): Pick<TDocumentDefinitions, 'info' | 'displayTitle'> {
  const t = String(titre ?? '').trim();
  return t === '' ? {} : { info: { title: t }, displayTitle: true };
}

export function definitionPdfA4(doc: DocumentA4): TDocumentDefinitions {
  const orientation: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const g = geometrieA4(orientation);
  const { logo, signature, cachet } = imagesStructure(doc.structure ?? ({} as DocumentA4['structure']));
  const aSousTitre = nonVide(doc.sousTitre);

  const contenu: Content[] = [
    bandeauPdf(g.largeurUtilePt, 5, [0, 0, 0, 10]),
    entete(doc, logo),
    filetsPdf(g.largeurUtilePt, [1.5, 0.8], [0, 0, 0, 14]),
    {
      text: String(doc.titre ?? '').toUpperCase(),
      style: 'titre',
      alignment: 'center',
      margin: aSousTitre ? [0, 0, 0, 4] : [0, 0, 0, 12],
    },
  ];
  if (aSousTitre) contenu.push({ text: doc.sousTitre!, alignment: 'center', fontSize: 8.5, color: COULEURS.libelle, margin: [0, 0, 0, 12] });
  if (doc.pairesFiche && doc.pairesFiche.length > 0) contenu.push(...boitesLibelleValeur(doc.pairesFiche, orientation));
  if (doc.entetes && doc.entetes.length > 0) contenu.push(tableauPrincipal(doc, orientation));
  for (const s of doc.sections ?? []) contenu.push(section(s, g.largeurUtilePt));
  if (nonVide(doc.mentionSommeEnLettres)) contenu.push(sommeEnLettres(doc.mentionSommeEnLettres));
  if (nonVide(doc.mentionValidationJuridique)) {
    contenu.push({ text: doc.mentionValidationJuridique, italics: true, fontSize: 8, color: COULEURS.libelle, margin: [0, 4, 0, 8] });
  }
  if (doc.signable) contenu.push(placementSignature(doc, blocSignature(doc, signature, cachet)));

  const format = formatA4(orientation);
  return {
    ...informationsTitrePdf(doc.titre),
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [g.margePt, g.margePt, g.margePt, 42],
    defaultStyle: { font: policePdf, fontSize: g.taillePolicePt, color: COULEURS.texte },
    styles: { titre: { fontSize: 13.5, bold: true, color: COULEURS.texte } },
    footer: (page: number, total: number, _taille?: ContextPageSize): Content => ({
      margin: [g.margePt, 8, g.margePt, 16],
      columns: [
        { text: '', fontSize: 7.5, color: COULEURS.pied },
        { text: `${format} · Page ${page} sur ${total}`, alignment: 'right', fontSize: 7.5, color: COULEURS.pied },
      ],
    }),
    content: contenu,
  };
}

export async function produirePdfBase64(doc: DocumentA4): Promise<{ ok: true; base64: string }> {
  return { ok: true, base64: await definitionEnPdfBase64(definitionPdfA4(doc)) };
}

/** The file name with ".pdf" added unless it already ends so (case-sensitive: "a.PDF" becomes "a.PDF.pdf"). */
export function nomFichierPdf(nom: string): string {
  return nom.endsWith('.pdf') ? nom : `${nom}.pdf`;
}

export async function exporterPdf(
  doc: DocumentA4,
  nomFichier: string,
  ouvrirApres = true,
): Promise<ResultatFichier & { definition: TDocumentDefinitions }> {
  const definition = definitionPdfA4(doc);
  const base64 = await definitionEnPdfBase64(definition);
  const resultat = await enregistrerFichier(nomFichierPdf(nomFichier), 'application/pdf', base64, ouvrirApres);
  return { ...resultat, definition };
}
