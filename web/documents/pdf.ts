// The PDF builder: a DocumentA4 becomes a pdfmake definition (pure), then a PDF in Base64, then a
// saved file. All sizes are PDF points; a margin is [left, top, right, bottom].
import type { Column, Content, ContextPageSize, CustomTableLayout, TDocumentDefinitions } from 'pdfmake/interfaces';
import { enregistrerFichier, type ResultatFichier } from './fichiers';
import { definitionEnPdfBase64, policePdf } from './chargeurPdf';
import { lierMontants } from './insecables';
import {
  largeurPagePlan,
  largeursTableauSection,
  lignesOrganisme,
  lignesReferences,
  margeCelluleVerticale,
  margesTableau,
  MESURES_PDF,
  planDocument,
  rangeesBoites,
  styleValeurBoite,
  texteCellulePdf,
  textesSignature,
  type BlocPlan,
  type PlanDocument,
} from './mise-en-page';
import { imagesStructure, ligneAuFormat, type DocumentA4, type PaireFiche, type SectionDocument } from './modele';
import { formatA4, geometrieA4, type AlignementCellule, type Orientation } from './preferences';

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

/**
 * A filled one-cell table `largeur` points wide holding `contenu`, framed by lines of `trait` and
 * padded by `marges`. Its column has a width in points, never "*": a word longer than the box is
 * then cut inside, where a star column would grow with it and run off the page.
 */
function encadrer(contenu: Content, fond: string, largeur: number, trait: number, couleur: string, marges: Marges, marge: Marges): Content {
  return {
    table: { widths: [largeur - marges[0] - marges[1] - 2 * trait], body: [[{ stack: [contenu], fillColor: fond }]] },
    layout: cadre(trait, couleur, marges),
    margin: marge,
  };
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
const M = MESURES_PDF;

function entete(doc: DocumentA4, logo: string | undefined): Content {
  const e = M.entete;
  const cote = (largeurPagePlan(doc.orientation === 'landscape' ? 'landscape' : 'portrait') - e.largeurLogo - 2 * e.gouttiere) / 2;
  return {
    columns: [
      {
        width: cote,
        stack: lignesOrganisme(doc).map((t) => ({ text: t })),
        fontSize: e.organisme,
        bold: true,
        color: COULEURS.bleu,
      },
      logo ? { width: e.largeurLogo, image: logo, fit: [...e.logo], alignment: 'center' } : { width: e.largeurLogo, text: '' },
      { width: cote, text: lignesReferences(doc).join('\n'), alignment: 'right', fontSize: e.references, color: COULEURS.references },
    ],
    columnGap: e.gouttiere,
    margin: [0, 0, 0, e.apres],
  };
}

function boite(paire: PaireFiche, pleine: boolean, largeur: number): Content {
  const b = M.boite;
  const libelle: Content = {
    text: String(paire.libelle ?? '').toUpperCase(),
    fontSize: b.libelle,
    bold: true,
    color: COULEURS.libelle,
    margin: [0, 0, 0, b.sousLibelle],
  };
  const montant = !pleine && paire.estMontant === true;
  const v = styleValeurBoite(paire, pleine);
  const valeur: Content = montant
    ? { text: v.texte, fontSize: v.taille, bold: true, color: COULEURS.bleu, alignment: 'right' }
    : { text: v.texte, fontSize: v.taille, color: COULEURS.texte, alignment: 'left' };
  const fond = montant ? COULEURS.fondMontant : COULEURS.fondClair;
  return encadrer({ stack: [libelle, valeur] }, fond, largeur, b.trait, COULEURS.traitBoite, pleine ? b.margesPleine : b.marges, pleine ? [0, 0, 0, b.apres] : [0, 0, 0, 0]);
}

/** One row of boxes: across the width for a full-width pair, else `parLigne` columns of width "*". */
function rangeeBoites(paires: readonly PaireFiche[], pleine: boolean, orientation: Orientation | undefined): Content {
  const largeur = largeurPagePlan(orientation === 'landscape' ? 'landscape' : 'portrait');
  if (pleine) return boite(paires[0]!, true, largeur);
  const parLigne = orientation === 'landscape' ? 3 : 2;
  const colonne = (largeur - (parLigne - 1) * M.boite.gouttiere) / parLigne;
  const colonnes: Column[] = paires.map((p) => ({ width: colonne, stack: [boite(p, false, colonne)] }));
  // A short row keeps the width of a full row's boxes.
  while (colonnes.length < parLigne) colonnes.push({ width: colonne, text: '' });
  return { columns: colonnes, columnGap: M.boite.gouttiere, margin: [0, 0, 0, M.boite.apres] };
}

/** The label/value boxes: rows of 3 (landscape) or 2 (portrait); a full-width pair stands alone. */
export function boitesLibelleValeur(paires: readonly PaireFiche[], orientation: Orientation | undefined): Content[] {
  return rangeesBoites(paires, orientation).map((r) => rangeeBoites(r.paires, r.pleine, orientation));
}

export { margeCelluleVerticale };

function avecMarge<T extends object>(cellule: T, reglage: AlignementCellule | undefined): T {
  const marge = margeCelluleVerticale(reglage?.v, reglage?.pad);
  return marge ? { ...cellule, margin: marge } : cellule;
}

/**
 * One part of the main table, as the plan cuts it: its header row, its rows (an amount, a date or a
 * reference alone kept on one line where its column holds it), the totals in the last part. Rows are
 * never split: the plan has already cut a row too tall for a page.
 */
function partieTableau(doc: DocumentA4, plan: PlanDocument, orientation: Orientation, bloc: Extract<BlocPlan, { type: 'tableau' }>): Content {
  const n = doc.entetes.length;
  const taille = plan.tailleTableau;
  const { h: padH, v: padV } = margesTableau(doc.densiteTableau, orientation);
  const alignements = doc.alignements ?? [];
  const t = M.tableau;

  const enTetes = ligneAuFormat(doc.entetes, n).map((texte, j) => {
    const reglage = doc.alignementsEntetes?.[j];
    return avecMarge(
      { text: texte, bold: true, fontSize: taille, color: COULEURS.blanc, fillColor: COULEURS.bleu, alignment: reglage?.h ?? alignements[j] ?? 'left' },
      reglage,
    );
  });
  const corps = bloc.rangees.map((r) => {
    const totaux = r.indice < 0;
    return r.textes.map((texte, j) => {
      const cellule = { text: texteCellulePdf(texte, r.insecables[j]!), ...(r.insecables[j] && { noWrap: true }), fontSize: taille };
      if (totaux) return { ...cellule, bold: true, fillColor: COULEURS.fondTotaux, alignment: alignements[j] ?? 'left' };
      const reglage = doc.alignementsCellules?.[r.indice]?.[j];
      const aligne = { ...cellule, alignment: reglage?.h ?? alignements[j] ?? 'left' };
      return avecMarge(r.indice % 2 === 1 ? { ...aligne, fillColor: COULEURS.fondClair } : aligne, reglage);
    });
  });
  const disposition: CustomTableLayout = {
    hLineWidth: (i, noeud) => (i === 0 || i === 1 || i === noeud.table.body.length ? t.traitFort : t.traitFin),
    vLineWidth: (i) => (i === 0 || i === n ? t.traitFort : t.traitFin),
    hLineColor: (i, noeud) => (i === 0 || i === noeud.table.body.length ? COULEURS.traitExterne : COULEURS.traitInterne),
    vLineColor: (i) => (i === 0 || i === n ? COULEURS.traitExterne : COULEURS.traitInterne),
    paddingLeft: () => padH,
    paddingRight: () => padH,
    paddingTop: () => padV,
    paddingBottom: () => padV,
  };
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: plan.largeurs, body: [enTetes, ...corps] },
    layout: disposition,
    margin: [0, 0, 0, t.apres],
  } as Content;
}

function tableauSection(tableau: NonNullable<SectionDocument['tableau']>, largeurSectionPt: number): Content | null {
  const n = tableau.entetes?.length ?? 0;
  if (n === 0) return null;
  const t = M.section.tableau;
  const enTetes = ligneAuFormat(tableau.entetes, n).map((texte) => ({ text: texte, bold: true, color: COULEURS.blanc, fillColor: COULEURS.bleu, fontSize: t.taille }));
  const corps = (tableau.lignes ?? []).map((ligne, i) =>
    ligneAuFormat(ligne, n).map((texte) => {
      const cellule = { text: lierMontants(texte), fontSize: t.taille };
      return i % 2 === 1 ? { ...cellule, fillColor: COULEURS.fondClair } : cellule;
    }),
  );
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: largeursTableauSection(largeurSectionPt, n), body: [enTetes, ...corps] },
    layout: cadre(t.trait, COULEURS.traitInterne, t.marges),
    margin: [0, t.avant, 0, t.apres],
  } as Content;
}

/** A section, or its part after a page break (`suite`: without its title). */
function section(s: SectionDocument, largeurPage: number, suite: boolean): Content {
  const ms = M.section;
  const encadree = s.encadre === 'simple' || s.encadre === 'juridique';
  const largeur = encadree ? largeurPage - ms.cadre.marges[0] - ms.cadre.marges[1] - 2 * ms.cadre.trait : largeurPage;
  const pile: Content[] = [
    ...(suite ? [] : [{ text: String(s.titre ?? ''), bold: true, fontSize: ms.titre, color: COULEURS.bleu, margin: [0, 0, 0, ms.titreApres] } as Content]),
    ...(s.paragraphes ?? []).map(
      (p): Content => ({ text: String(p), fontSize: ms.paragraphe, lineHeight: ms.interligneParagraphe, margin: [0, 0, 0, ms.paragrapheApres] }),
    ),
  ];
  if (s.points && s.points.length > 0) {
    pile.push({ ul: s.points.map(String), fontSize: ms.point, lineHeight: ms.interlignePoint, margin: ms.margesPoints });
  }
  const tableau = s.tableau ? tableauSection(s.tableau, largeur) : null;
  if (tableau) pile.push(tableau);
  if (encadree) {
    const juridique = s.encadre === 'juridique';
    return encadrer(
      { stack: pile },
      juridique ? COULEURS.fondJuridique : COULEURS.fondClair,
      largeurPage,
      ms.cadre.trait,
      juridique ? COULEURS.or : COULEURS.traitBoite,
      ms.cadre.marges,
      ms.marge,
    );
  }
  return { stack: pile, margin: ms.marge };
}

function sommeEnLettres(mention: string, largeur: number): Content {
  const s = M.somme;
  return encadrer(
    {
      text: [
        { text: 'Arrêté le présent document à la somme de : ', bold: true, color: COULEURS.bleu },
        { text: mention, bold: true, color: COULEURS.texte },
        '.',
      ],
      fontSize: s.taille,
    },
    COULEURS.fondMontant,
    largeur,
    s.trait,
    COULEURS.bleu,
    s.marges,
    [0, s.avant, 0, s.apres],
  );
}

/** Images side by side, centred in their column. */
function rangeeImages(images: Column[], ecart: number, marge: Marges): Content {
  return { columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }], columnGap: ecart, margin: marge };
}

function blocSignature(doc: DocumentA4, signature: string | undefined, cachet: string | undefined): Content[] {
  const s = M.signature;
  const t = textesSignature(doc);
  const bloc: Content[] = [
    { text: t.lieu, fontSize: s.lieu, color: COULEURS.libelle, margin: [0, 0, 0, s.lieuApres] },
    { text: t.fonction, bold: true, fontSize: s.fonction, margin: [0, 0, 0, s.fonctionApres] },
  ];
  if (signature || cachet) {
    const images: Column[] = [];
    if (signature) images.push({ width: 'auto', stack: [{ image: signature, fit: [...s.signature] }] });
    if (cachet) images.push({ width: 'auto', stack: [{ image: cachet, fit: [...s.cachet] }] });
    bloc.push(rangeeImages(images, 8, [0, s.imagesAvant, 0, s.imagesApres]));
    bloc.push({ text: 'Signature importée', fontSize: s.note, italics: true, color: COULEURS.note, margin: [0, 0, 0, s.noteApres] });
  } else {
    bloc.push({ text: 'Signature et cachet', fontSize: s.vide, color: COULEURS.pied, margin: [0, s.videAvant, 0, s.videApres] });
  }
  if (t.nom !== '') bloc.push({ text: t.nom, bold: true, fontSize: s.nom, color: COULEURS.bleu });
  return bloc;
}

function placementSignature(doc: DocumentA4, bloc: Content[], largeur: number): Content {
  const s = M.signature;
  const d = s.secondaire;
  const moitie = (largeur - d.gouttiere) / 2;
  const colonnes: Content = nonVide(doc.mentionSignatureSecondaire)
    ? {
        columns: [
          {
            width: moitie,
            alignment: 'center',
            stack: [
              { text: doc.mentionSignatureSecondaire, bold: true, fontSize: d.mention, margin: [0, d.mentionAvant, 0, d.mentionApres] },
              { text: 'Signature manuscrite après lecture', fontSize: d.note, color: COULEURS.note },
            ],
          },
          { width: moitie, alignment: 'center', stack: bloc, margin: [0, d.blocAvant, 0, 0] },
        ],
        columnGap: d.gouttiere,
      }
    : { columns: [{ width: '*', text: '' }, { width: s.largeur, alignment: 'center', stack: bloc, margin: [0, s.avant, 0, 0] }] };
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

/** The blocks of one planned block, as pdfmake content. */
function contenuBloc(doc: DocumentA4, plan: PlanDocument, orientation: Orientation, bloc: BlocPlan): Content[] {
  const g = geometrieA4(orientation);
  const largeur = largeurPagePlan(orientation);
  const { logo, signature, cachet } = imagesStructure(doc.structure ?? ({} as DocumentA4['structure']));
  switch (bloc.type) {
    case 'tete':
      return [
        bandeauPdf(g.largeurUtilePt, M.bandeau.hauteur, [0, 0, 0, M.bandeau.apres]),
        entete(doc, logo),
        filetsPdf(g.largeurUtilePt, [...M.filets.epaisseurs], [0, 0, 0, M.filets.apres]),
      ];
    case 'titre': {
      const aSousTitre = nonVide(doc.sousTitre);
      const titre: Content = {
        text: String(doc.titre ?? '').toUpperCase(),
        style: 'titre',
        alignment: 'center',
        margin: [0, 0, 0, aSousTitre ? M.titreApresAvecSousTitre : M.titreApres],
      };
      if (!aSousTitre) return [titre];
      return [titre, { text: doc.sousTitre!, alignment: 'center', fontSize: M.sousTitre.taille, color: COULEURS.libelle, margin: [0, 0, 0, M.sousTitre.apres] }];
    }
    case 'boites':
      return [rangeeBoites(bloc.paires, bloc.pleine, orientation)];
    case 'tableau':
      return [partieTableau(doc, plan, orientation, bloc)];
    case 'section':
      return [section(bloc.section, largeur, bloc.suite)];
    case 'somme':
      return [sommeEnLettres(doc.mentionSommeEnLettres ?? '', largeur)];
    case 'mention':
      return [{ text: doc.mentionValidationJuridique ?? '', italics: true, fontSize: M.mention.taille, color: COULEURS.libelle, margin: [0, M.mention.avant, 0, M.mention.apres] }];
    case 'signature':
      return [placementSignature(doc, blocSignature(doc, signature, cachet), largeur)];
  }
}

/**
 * The document's PDF definition, page by page as the plan lays it out (web/documents/mise-en-page.ts):
 * each planned page after the first starts with a page break.
 */
export function definitionPdfA4(doc: DocumentA4): TDocumentDefinitions {
  const orientation: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const g = geometrieA4(orientation);
  const plan = planDocument({ ...doc, orientation });
  const contenu: Content[] = plan.pages.map(
    (blocs, i): Content => ({
      stack: blocs.flatMap((b) => contenuBloc(doc, plan, orientation, b)),
      ...(i > 0 && { pageBreak: 'before' as const }),
    }),
  );

  const format = formatA4(orientation);
  return {
    ...informationsTitrePdf(doc.titre),
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [g.margePt, g.margePt, g.margePt, M.margeBas],
    defaultStyle: { font: policePdf, fontSize: g.taillePolicePt, color: COULEURS.texte },
    styles: { titre: { fontSize: M.titre, bold: true, color: COULEURS.texte } },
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
