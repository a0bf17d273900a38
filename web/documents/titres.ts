// The training certificate and diploma: issued by the maker to a person who passed the built-in
// course, so they carry the maker's identity, with their own PDF definition and printable page.
import type { Column, Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import {
  identiteApplication,
  marqueEditeur,
  nomManagerEditeur,
  sloganEditeur,
  telephoneSupportAffiche,
  titreManagerEditeur,
} from '../identite';
import { cachetEditeur, logoEditeur, signatureEditeur } from '../identite-images';
import { obtenirPontMobile } from '../pont';
import { definitionEnPdfBase64, policePdf } from './chargeurPdf';
import { enregistrerFichier, type ResultatFichier } from './fichiers';
import { echapperHtml as e, imprimerViaPont, type ResultatImpression } from './impression';
import { imageSure } from './modele';
import { sansCoupure } from './insecables';
import { bandeauPdf, COULEURS, filetsPdf, informationsTitrePdf } from './pdf';
import { geometrieA4, type Orientation } from './preferences';
import { couperLignes, hauteurLigne, joindreLignes, lignesTexte } from './texte-pdf';

export interface TitreFormation {
  /** "diplome" for the diploma; any other value gives the module certificate. */
  typeTitre: string;
  apprenant: string;
  /** Certificate only. */
  moduleNom?: string;
  /** Mark out of 20; certificate only. */
  note?: number | string;
  reference: string;
  dateReussite: string;
  dateDelivrance: string;
  orientation?: Orientation;
  /** Open the saved file afterwards (default true). */
  ouvrirExterne?: boolean;
}

const estDiplome = (t: TitreFormation) => t.typeTitre === 'diplome';
const orientationDe = (t: TitreFormation): Orientation => (t.orientation === 'landscape' ? 'landscape' : 'portrait');

/** The mark as written in French: "16", "15,5"; 0 when missing. */
export function texteNote(note: TitreFormation['note']): string {
  const n = typeof note === 'number' ? note : Number(String(note ?? '').replace(',', '.'));
  return Number.isFinite(n) && String(note ?? '').trim() !== '' ? String(n).replace('.', ',') : '0';
}

export function texteTitreFormation(t: TitreFormation): string {
  return estDiplome(t) ? 'DIPLÔME OFFICIEL ZORVEL DE FIN DE FORMATION' : 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE';
}

/** The body sentence; the printed page ends the certificate's at the mark, without the threshold. */
export function corpsTitreFormation(t: TitreFormation, pourPageImprimee = false): string {
  const { nom, version } = identiteApplication;
  if (estDiplome(t)) {
    return (
      `${marqueEditeur} certifie que ${t.apprenant ?? ''} a complété et réussi avec succès l'ensemble des 5 modules ` +
      `de la formation officielle à l'utilisation de l'application métier ${nom} (v${version}).`
    );
  }
  const fin = pourPageImprimee ? '/20.' : '/20 (seuil requis : 14/20).';
  return (
    `${marqueEditeur} certifie que ${t.apprenant ?? ''} a réussi avec succès le module « ${t.moduleNom ?? ''} » ` +
    `de la formation officielle à l'utilisation de ${nom}, avec la note vérifiée de ${texteNote(t.note)}${fin}`
  );
}

export function nomFichierTitreFormation(t: TitreFormation): string {
  return `${estDiplome(t) ? 'Diplome' : 'Certificat'}-ZORVEL-${t.reference ?? ''}.pdf`;
}

/** Every size of a certificate's page, in points. */
const MESURES_TITRE = Object.freeze({
  marges: [36, 32, 36, 40] as const,
  bandeau: { hauteur: 8, apres: 14 },
  entete: { logo: [120, 60] as const, largeurLogo: 130, marque: 16, slogan: 8.5, support: 8.5, supportAvant: 3, reference: 9, dates: 8.5, apres: 12 },
  filets: { epaisseurs: [1.8, 0.9] as const, hauteur: 3 },
  titre: { taille: 17, apres: 10 },
  decerne: { taille: 11, apres: 4 },
  apprenant: { taille: 20, apres: 14 },
  corps: { taille: 11.5, interligne: 1.5, cotes: 20, apres: 18 },
  details: { taille: 10, trait: 0.75, marges: [8, 8, 6, 6] as const, cotes: 20 },
  signature: {
    largeur: 270,
    lieu: 9,
    lieuApres: 4,
    pour: 8.5,
    titre: 12,
    titreAvant: 2,
    titreApres: 8,
    signature: [118, 76] as const,
    cachet: [94, 94] as const,
    imagesApres: 8,
    filetApres: 6,
    nom: 11.5,
  },
});

/**
 * A block of a certificate's page. The learner's name and the body text carry their text: a part
 * of it when it is too long for one page.
 */
export type BlocTitre =
  | { type: 'tete' | 'titre' | 'decerne' | 'details' | 'signature' }
  | { type: 'apprenant' | 'corps'; texte: string };

/** The support number kept on one line: it must not break after its country code. */
const supportInsecable = () => sansCoupure(telephoneSupportAffiche);

/** What the header's left and right columns say. */
function lignesEnteteTitre(t: TitreFormation): { marque: string; slogan: string; support: string; droite: string[] } {
  return {
    marque: marqueEditeur,
    slogan: sloganEditeur,
    support: `WhatsApp officiel : ${supportInsecable()}`,
    droite: [`Réf. : ${t.reference ?? ''}`, `Réussite : ${t.dateReussite ?? ''}`, `Délivré le : ${t.dateDelivrance ?? ''}`],
  };
}

/** The three rows of the details table. */
function lignesDetailsTitre(t: TitreFormation): [string, string][] {
  const { nom, version } = identiteApplication;
  return [
    ['Application métier', `${nom} (v${version})`],
    estDiplome(t) ? ['Parcours validé', 'Intégralité des 5 modules métier'] : ['Module validé', `${t.moduleNom ?? ''} — Note ${texteNote(t.note)}/20`],
    ['Date de réussite / Date de délivrance', `${t.dateReussite ?? ''} / ${t.dateDelivrance ?? ''}`],
  ];
}

/** The footer's two ends. */
export function piedTitre(t: TitreFormation, page: number, total: number): [string, string] {
  return [`${marqueEditeur} — ${sloganEditeur} · ${supportInsecable()}`, `Réf. ${t.reference ?? ''} · Page ${page} sur ${total}`];
}

/** The width between the side margins; the landscape page also tightens two gaps to stay on one page. */
function geometrieTitre(t: TitreFormation) {
  const paysage = orientationDe(t) === 'landscape';
  const g = geometrieA4(orientationDe(t));
  const [, haut, , bas] = MESURES_TITRE.marges;
  return {
    // The width between the side margins, rounded as the stripe and the rules are drawn.
    largeur: paysage ? 770 : 523,
    hauteur: g.hauteurPt - haut - bas,
    ecartFilets: paysage ? 12 : 20,
    ecartDetails: paysage ? 12 : 20,
  };
}

/** The details table's two equal columns (content widths). */
function largeursDetails(largeur: number): [number, number] {
  const d = MESURES_TITRE.details;
  const colonne = (largeur - 2 * d.cotes - 4 * d.marges[0] - 3 * d.trait) / 2;
  return [colonne, colonne];
}

/** How the name and the body text are set: width, size, weight, line spacing, space after. */
function styleTexteTitre(t: TitreFormation, type: 'apprenant' | 'corps') {
  const m = MESURES_TITRE;
  const { largeur } = geometrieTitre(t);
  return type === 'apprenant'
    ? { largeur, taille: m.apprenant.taille, gras: true, interligne: 1, apres: m.apprenant.apres }
    : { largeur: largeur - 2 * m.corps.cotes, taille: m.corps.taille, gras: false, interligne: m.corps.interligne, apres: m.corps.apres };
}

function hauteurBlocTitre(t: TitreFormation, bloc: BlocTitre): number {
  const m = MESURES_TITRE;
  const { largeur, ecartFilets, ecartDetails } = geometrieTitre(t);
  const texte = (x: string, l: number, taille: number, gras = false, interligne = 1) => couperLignes(x, l, taille, gras).length * hauteurLigne(taille, interligne);
  if (bloc.type === 'apprenant' || bloc.type === 'corps') {
    const st = styleTexteTitre(t, bloc.type);
    return texte(bloc.texte, st.largeur, st.taille, st.gras, st.interligne) + st.apres;
  }
  switch (bloc.type) {
    case 'tete': {
      const cote = (largeur - m.entete.largeurLogo) / 2;
      const e = lignesEnteteTitre(t);
      const gauche = texte(e.marque, cote, m.entete.marque, true) + texte(e.slogan, cote, m.entete.slogan) + m.entete.supportAvant + texte(e.support, cote, m.entete.support);
      const droite = texte(e.droite[0]!, cote, m.entete.reference, true) + texte(e.droite[1]!, cote, m.entete.dates) + texte(e.droite[2]!, cote, m.entete.dates);
      const logo = imageSure(logoEditeur) ? m.entete.logo[1] : 0;
      return m.bandeau.hauteur + m.bandeau.apres + Math.max(gauche, droite, logo) + m.entete.apres + m.filets.hauteur + ecartFilets;
    }
    case 'titre':
      return texte(texteTitreFormation(t), largeur, m.titre.taille, true) + m.titre.apres;
    case 'decerne':
      return hauteurLigne(m.decerne.taille) + m.decerne.apres;
    case 'details': {
      const d = m.details;
      const [gauche, droite] = largeursDetails(largeur);
      const lignes = lignesDetailsTitre(t).map(([l, v]) => Math.max(texte(l, gauche, d.taille, true), texte(v, droite, d.taille)) + d.marges[2] + d.marges[3]);
      return lignes.reduce((a, h) => a + h, 0) + 4 * d.trait + ecartDetails;
    }
    case 'signature': {
      const s = m.signature;
      const images = Math.max(imageSure(signatureEditeur) ? s.signature[1] : 0, imageSure(cachetEditeur) ? s.cachet[1] : 0);
      return (
        texte(`Fait à Brazzaville, le ${t.dateDelivrance ?? ''}`, s.largeur, s.lieu) +
        s.lieuApres +
        texte(`POUR ${marqueEditeur}`, s.largeur, s.pour, true) +
        s.titreAvant +
        texte(titreManagerEditeur, s.largeur, s.titre, true) +
        s.titreApres +
        images +
        s.imagesApres +
        s.filetApres +
        texte(nomManagerEditeur, s.largeur, s.nom, true)
      );
    }
  }
}

/**
 * The certificate's pages: its blocks laid in order, a block that the page has no room left for
 * starting the next page (a long name can push the signature over), and a name or a body text
 * longer than a page cut at its lines. The PDF breaks its pages there.
 */
export function planTitreFormation(t: TitreFormation): BlocTitre[][] {
  // The same reserve as documents: what the estimate might miss never spills a block over.
  const hauteur = geometrieTitre(t).hauteur - 6;
  const pages: BlocTitre[][] = [[]];
  let reste = hauteur;
  const nouvellePage = () => {
    pages.push([]);
    reste = hauteur;
  };
  const poser = (bloc: BlocTitre) => {
    const h = hauteurBlocTitre(t, bloc);
    if (h > reste && pages.at(-1)!.length > 0) nouvellePage();
    pages.at(-1)!.push(bloc);
    reste -= h;
  };
  const poserTexte = (type: 'apprenant' | 'corps', texte: string) => {
    const st = styleTexteTitre(t, type);
    if (hauteurBlocTitre(t, { type, texte }) <= hauteur) return poser({ type, texte });
    let lignes = lignesTexte(texte, st.largeur, st.taille, st.gras);
    const ligneH = hauteurLigne(st.taille, st.interligne);
    while (lignes.length > 0) {
      const n = Math.min(lignes.length, Math.floor((reste - st.apres) / ligneH));
      if (n < 1 && pages.at(-1)!.length > 0) {
        nouvellePage();
        continue;
      }
      poser({ type, texte: joindreLignes(lignes.slice(0, Math.max(1, n))) });
      lignes = lignes.slice(Math.max(1, n));
    }
  };
  poser({ type: 'tete' });
  poser({ type: 'titre' });
  poser({ type: 'decerne' });
  poserTexte('apprenant', t.apprenant ?? '');
  poserTexte('corps', corpsTitreFormation(t));
  poser({ type: 'details' });
  poser({ type: 'signature' });
  return pages;
}

export function definitionTitreFormation(t: TitreFormation): TDocumentDefinitions {
  const orientation = orientationDe(t);
  const m = MESURES_TITRE;
  const { largeur, ecartFilets, ecartDetails } = geometrieTitre(t);
  const logo = imageSure(logoEditeur);
  const signature = imageSure(signatureEditeur);
  const cachet = imageSure(cachetEditeur);
  const gris = '#334155';
  const e = lignesEnteteTitre(t);
  const cote = (largeur - m.entete.largeurLogo) / 2;
  const images: Column[] = [];
  if (signature) images.push({ width: 'auto', stack: [{ image: signature, fit: [...m.signature.signature] }] });
  if (cachet) images.push({ width: 'auto', stack: [{ image: cachet, fit: [...m.signature.cachet] }] });
  const s = m.signature;

  const texteDe = (b: BlocTitre) => ('texte' in b ? b.texte : '');
  const blocs: Record<BlocTitre['type'], (b: BlocTitre) => Content[]> = {
    tete: () => [
      bandeauPdf(largeur, m.bandeau.hauteur, [0, 0, 0, m.bandeau.apres]),
      {
        columns: [
          {
            width: cote,
            stack: [
              { text: e.marque, bold: true, fontSize: m.entete.marque, color: COULEURS.bleu },
              { text: e.slogan, italics: true, fontSize: m.entete.slogan, color: COULEURS.libelle },
              { text: e.support, fontSize: m.entete.support, color: gris, margin: [0, m.entete.supportAvant, 0, 0] },
            ],
          },
          logo ? { width: m.entete.largeurLogo, image: logo, fit: [...m.entete.logo], alignment: 'center' } : { width: m.entete.largeurLogo, text: '' },
          {
            width: cote,
            alignment: 'right',
            stack: [
              { text: e.droite[0]!, bold: true, fontSize: m.entete.reference },
              { text: e.droite[1]!, fontSize: m.entete.dates, color: gris },
              { text: e.droite[2]!, fontSize: m.entete.dates, color: gris },
            ],
          },
        ],
        margin: [0, 0, 0, m.entete.apres],
      },
      filetsPdf(largeur, [...m.filets.epaisseurs], [0, 0, 0, ecartFilets]),
    ],
    titre: () => [{ text: texteTitreFormation(t), alignment: 'center', bold: true, fontSize: m.titre.taille, color: COULEURS.bleu, margin: [0, 0, 0, m.titre.apres] }],
    decerne: () => [{ text: 'Décerné à', alignment: 'center', fontSize: m.decerne.taille, color: COULEURS.pied, margin: [0, 0, 0, m.decerne.apres] }],
    apprenant: (b) => [{ text: texteDe(b), alignment: 'center', bold: true, fontSize: m.apprenant.taille, color: COULEURS.texte, margin: [0, 0, 0, m.apprenant.apres] }],
    corps: (b) => [
      {
        text: texteDe(b),
        alignment: 'center',
        fontSize: m.corps.taille,
        lineHeight: m.corps.interligne,
        margin: [m.corps.cotes, 0, m.corps.cotes, m.corps.apres],
      },
    ],
    details: () => [
      {
        table: {
          widths: largeursDetails(largeur),
          body: lignesDetailsTitre(t).map(([libelle, valeur]) => [
            { text: libelle, bold: true, fillColor: COULEURS.fondClair },
            { text: valeur },
          ]),
        },
        layout: {
          hLineWidth: () => m.details.trait,
          vLineWidth: () => m.details.trait,
          hLineColor: () => COULEURS.traitInterne,
          vLineColor: () => COULEURS.traitInterne,
          paddingLeft: () => m.details.marges[0],
          paddingRight: () => m.details.marges[1],
          paddingTop: () => m.details.marges[2],
          paddingBottom: () => m.details.marges[3],
        },
        margin: [m.details.cotes, 0, m.details.cotes, ecartDetails],
      },
    ],
    signature: () => [
      {
        unbreakable: true,
        stack: [
          {
            columns: [
              { width: '*', text: '' },
              {
                width: s.largeur,
                alignment: 'center',
                stack: [
                  { text: `Fait à Brazzaville, le ${t.dateDelivrance ?? ''}`, fontSize: s.lieu, color: COULEURS.libelle, margin: [0, 0, 0, s.lieuApres] },
                  { text: `POUR ${marqueEditeur}`, bold: true, fontSize: s.pour, color: COULEURS.bleu },
                  { text: titreManagerEditeur, bold: true, fontSize: s.titre, color: COULEURS.texte, margin: [0, s.titreAvant, 0, s.titreApres] },
                  { columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }], columnGap: 10, margin: [0, 0, 0, s.imagesApres] },
                  { canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: COULEURS.or }], margin: [0, 0, 0, s.filetApres] },
                  { text: nomManagerEditeur, bold: true, fontSize: s.nom, color: COULEURS.bleu },
                ],
              },
            ],
          },
        ],
      },
    ],
  };

  return {
    ...informationsTitrePdf(texteTitreFormation(t)),
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [...m.marges],
    defaultStyle: { font: policePdf, fontSize: 10, color: COULEURS.texte },
    footer: (page: number, total: number): Content => {
      const [gauche, droite] = piedTitre(t, page, total);
      return {
        margin: [36, 8, 36, 14],
        fontSize: 7.5,
        color: COULEURS.pied,
        columns: [{ text: gauche }, { text: droite, alignment: 'right' }],
      };
    },
    content: planTitreFormation(t).map(
      (page, i): Content => ({ stack: page.flatMap((b) => blocs[b.type](b)), ...(i > 0 && { pageBreak: 'before' as const }) }),
    ),
  };
}

/** The printable page of a certificate or diploma: every text escaped, images only of the safe form. */
export function pageTitreFormationHtml(t: TitreFormation): string {
  const orientation = orientationDe(t);
  const logo = imageSure(logoEditeur);
  const signature = imageSure(signatureEditeur);
  const cachet = imageSure(cachetEditeur);
  const titre = texteTitreFormation(t);
  const style = `
@page { size: A4 ${orientation}; margin: 12mm; }
* { box-sizing: border-box; }
body { font-family: Inter, Arial, sans-serif; color: #111318; background: #fff; margin: 0; padding: 0;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.stripe { height: 6px; margin-bottom: 12px; background: linear-gradient(90deg, #1D3F91 0%, #1D3F91 74%, #E8A808 74%, #E8A808 100%); }
.hdr { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; align-items: center; padding-bottom: 10px;
  border-bottom: 2px solid #1D3F91; margin-bottom: 18px; }
.marque { font-weight: 700; font-size: 16px; color: #1D3F91; }
.slogan { font-size: 11px; font-style: italic; color: #475569; }
.support { font-size: 11px; }
.logo img { height: 52px; }
.refs { text-align: right; font-size: 11.5px; }
h1 { text-align: center; color: #1D3F91; font-size: 18px; margin: 12px 0 8px; }
.apprenant { text-align: center; font-size: 20px; font-weight: 800; margin: 8px 0 14px; }
.corps { text-align: center; font-size: 13px; line-height: 1.55; max-width: 620px; margin: 0 auto 22px; }
.sign { margin-left: auto; width: 300px; text-align: center; border: 1px solid #CBD5E1; border-radius: 8px; padding: 10px; break-inside: avoid; }
.lieu { font-size: 11px; color: #475569; }
.pour { font-size: 10.5px; font-weight: 800; color: #1D3F91; margin-top: 3px; }
.titre-signataire { font-size: 13px; font-weight: 900; margin: 2px 0 6px; }
.images { display: flex; justify-content: center; align-items: center; gap: 12px; }
.images .signature { height: 68px; }
.images .cachet { width: 82px; height: 82px; object-fit: contain; }
.filet { height: 1.5px; width: 80%; margin: 5px auto; background: #E8A808; }
.nom { font-size: 13px; font-weight: 900; color: #1D3F91; }
`;
  return (
    `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>${e(titre)}</title><style>${style}</style></head><body>` +
    '<div class="stripe"></div>' +
    `<div class="hdr"><div><div class="marque">${e(marqueEditeur)}</div><div class="slogan">${e(sloganEditeur)}</div>` +
    `<div class="support">${e(supportInsecable())}</div></div>` +
    `<div class="logo">${logo ? `<img src="${e(logo)}" alt="Logo officiel ZORVEL">` : ''}</div>` +
    `<div class="refs"><div><strong>Réf. :</strong> ${e(t.reference)}</div><div>Réussite : ${e(t.dateReussite)}</div>` +
    `<div>Délivré le : ${e(t.dateDelivrance)}</div></div></div>` +
    `<h1>${e(titre)}</h1>` +
    `<div class="apprenant">${e(t.apprenant)}</div>` +
    `<div class="corps">${e(corpsTitreFormation(t, true))}</div>` +
    `<div class="sign"><div class="lieu">Fait à Brazzaville, le ${e(t.dateDelivrance)}</div>` +
    `<div class="pour">POUR ${e(marqueEditeur)}</div><div class="titre-signataire">${e(titreManagerEditeur)}</div>` +
    `<div class="images">${signature ? `<img class="signature" src="${e(signature)}" alt="Signature Manager ZORVEL">` : ''}` +
    `${cachet ? `<img class="cachet" src="${e(cachet)}" alt="Cachet officiel ZORVEL">` : ''}</div>` +
    `<div class="filet"></div><div class="nom">${e(nomManagerEditeur)}</div></div>` +
    '</body></html>'
  );
}

export async function enregistrerTitreFormation(t: TitreFormation): Promise<ResultatFichier & { definition: TDocumentDefinitions }> {
  const definition = definitionTitreFormation(t);
  const base64 = await definitionEnPdfBase64(definition);
  const resultat = await enregistrerFichier(nomFichierTitreFormation(t), 'application/pdf', base64, t.ouvrirExterne !== false);
  return { ...resultat, definition };
}

export async function imprimerTitreFormation(t: TitreFormation): Promise<ResultatImpression & { definition: TDocumentDefinitions }> {
  const orientation = orientationDe(t);
  const definition = definitionTitreFormation({ ...t, orientation });
  // As for documents: only the phone's print service takes a PDF.
  const base64 = obtenirPontMobile() !== null ? await definitionEnPdfBase64(definition) : '';
  const resultat = await imprimerViaPont(base64, pageTitreFormationHtml({ ...t, orientation }), texteTitreFormation(t), orientation);
  return { ...resultat, definition };
}
