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
import { bandeauPdf, COULEURS, filetsPdf, informationsTitrePdf } from './pdf';
import type { Orientation } from './preferences';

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

export function definitionTitreFormation(t: TitreFormation): TDocumentDefinitions {
  const orientation = orientationDe(t);
  const paysage = orientation === 'landscape';
  const largeur = paysage ? 770 : 523;
  // A landscape page is 523 points high inside its margins: two gaps are tightened so the signature
  // block stays on the one page.
  const ecartFilets = paysage ? 12 : 20;
  const ecartDetails = paysage ? 12 : 20;
  const logo = imageSure(logoEditeur);
  const signature = imageSure(signatureEditeur);
  const cachet = imageSure(cachetEditeur);
  const { nom, version } = identiteApplication;
  const gris = '#334155';
  const ligneDetail = (libelle: string, valeur: string) => [
    { text: libelle, bold: true, fillColor: COULEURS.fondClair },
    { text: valeur },
  ];
  const parcours = estDiplome(t)
    ? ligneDetail('Parcours validé', 'Intégralité des 5 modules métier')
    : ligneDetail('Module validé', `${t.moduleNom ?? ''} — Note ${texteNote(t.note)}/20`);
  const images: Column[] = [];
  if (signature) images.push({ width: 'auto', stack: [{ image: signature, fit: [118, 76] }] });
  if (cachet) images.push({ width: 'auto', stack: [{ image: cachet, fit: [94, 94] }] });

  return {
    ...informationsTitrePdf(texteTitreFormation(t)),
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [36, 32, 36, 40],
    defaultStyle: { font: policePdf, fontSize: 10, color: COULEURS.texte },
    // pdfmake's own numbers: a long name that pushes the block onto a second page is counted.
    footer: (page: number, total: number): Content => ({
      margin: [36, 8, 36, 14],
      fontSize: 7.5,
      color: COULEURS.pied,
      columns: [
        { text: `${marqueEditeur} — ${sloganEditeur} · ${telephoneSupportAffiche}` },
        { text: `Réf. ${t.reference ?? ''} · Page ${page} sur ${total}`, alignment: 'right' },
      ],
    }),
    content: [
      bandeauPdf(largeur, 8, [0, 0, 0, 14]),
      {
        columns: [
          {
            width: '*',
            stack: [
              { text: marqueEditeur, bold: true, fontSize: 16, color: COULEURS.bleu },
              { text: sloganEditeur, italics: true, fontSize: 8.5, color: COULEURS.libelle },
              { text: `WhatsApp officiel : ${telephoneSupportAffiche}`, fontSize: 8.5, color: gris, margin: [0, 3, 0, 0] },
            ],
          },
          logo ? { width: 130, image: logo, fit: [120, 60], alignment: 'center' } : { width: 130, text: '' },
          {
            width: '*',
            alignment: 'right',
            stack: [
              { text: `Réf. : ${t.reference ?? ''}`, bold: true, fontSize: 9 },
              { text: `Réussite : ${t.dateReussite ?? ''}`, fontSize: 8.5, color: gris },
              { text: `Délivré le : ${t.dateDelivrance ?? ''}`, fontSize: 8.5, color: gris },
            ],
          },
        ],
        margin: [0, 0, 0, 12],
      },
      filetsPdf(largeur, [1.8, 0.9], [0, 0, 0, ecartFilets]),
      { text: texteTitreFormation(t), alignment: 'center', bold: true, fontSize: 17, color: COULEURS.bleu, margin: [0, 0, 0, 10] },
      { text: 'Décerné à', alignment: 'center', fontSize: 11, color: COULEURS.pied, margin: [0, 0, 0, 4] },
      { text: t.apprenant ?? '', alignment: 'center', bold: true, fontSize: 20, color: COULEURS.texte, margin: [0, 0, 0, 14] },
      { text: corpsTitreFormation(t), alignment: 'center', fontSize: 11.5, lineHeight: 1.5, margin: [20, 0, 20, 18] },
      {
        table: {
          widths: ['*', '*'],
          body: [
            ligneDetail('Application métier', `${nom} (v${version})`),
            parcours,
            ligneDetail('Date de réussite / Date de délivrance', `${t.dateReussite ?? ''} / ${t.dateDelivrance ?? ''}`),
          ],
        },
        layout: {
          hLineWidth: () => 0.75,
          vLineWidth: () => 0.75,
          hLineColor: () => COULEURS.traitInterne,
          vLineColor: () => COULEURS.traitInterne,
          paddingLeft: () => 8,
          paddingRight: () => 8,
          paddingTop: () => 6,
          paddingBottom: () => 6,
        },
        margin: [20, 0, 20, ecartDetails],
      },
      {
        unbreakable: true,
        stack: [
          {
            columns: [
              { width: '*', text: '' },
              {
                width: 270,
                alignment: 'center',
                stack: [
                  { text: `Fait à Brazzaville, le ${t.dateDelivrance ?? ''}`, fontSize: 9, color: COULEURS.libelle, margin: [0, 0, 0, 4] },
                  { text: `POUR ${marqueEditeur}`, bold: true, fontSize: 8.5, color: COULEURS.bleu },
                  { text: titreManagerEditeur, bold: true, fontSize: 12, color: COULEURS.texte, margin: [0, 2, 0, 8] },
                  { columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }], columnGap: 10, margin: [0, 0, 0, 8] },
                  { canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: COULEURS.or }], margin: [0, 0, 0, 6] },
                  { text: nomManagerEditeur, bold: true, fontSize: 11.5, color: COULEURS.bleu },
                ],
              },
            ],
          },
        ],
      },
    ],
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
    `<div class="support">${e(telephoneSupportAffiche)}</div></div>` +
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
