// The printable twin of a document (a self-contained HTML page with an A4 page rule) and printing:
// the phone's print service takes the PDF; the desktop and a browser print the page from a hidden
// frame, and build no PDF at all, so a PDF failure can never block printing there.
import type { TDocumentDefinitions } from 'pdfmake/interfaces';
import { obtenirPontMobile } from '../pont';
import { definitionEnPdfBase64 } from './chargeurPdf';
import { styleCellule, styleCelluleCss, styleCelluleTotaux } from './cellules';
import { appelerMobile } from './fichiers';
import { texteErreur } from '../valeurs';
import { estValeurInsecable, morceauxInsecables } from './insecables';
import { imagesStructure, ligneAuFormat, nomSignataire, type DocumentA4, type SectionDocument } from './modele';
import { definitionPdfA4 } from './pdf';
import { formatA4, geometrieA4, motOrientation, type Orientation } from './preferences';

export interface ResultatImpression {
  ok: boolean;
  message: string;
}

/** Every text inserted into the page, attribute values included. */
export function echapperHtml(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  return String(valeur).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const e = echapperHtml;

function styleFeuille(orientation: Orientation): string {
  const g = geometrieA4(orientation);
  const paysage = orientation === 'landscape';
  return `
@page { size: A4 ${orientation}; margin: ${g.margeCssMm}mm; }
* { box-sizing: border-box; }
body { font-family: Inter, Arial, sans-serif; color: #111318; background: #fff; margin: 0; padding: 0;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.stripe { height: 5px; margin-bottom: 10px; background: linear-gradient(90deg, #1D3F91 0%, #1D3F91 74%, #E8A808 74%, #E8A808 100%); }
.hdr { display: grid; grid-template-columns: 1fr auto 1fr; gap: 14px; align-items: center; padding-bottom: 12px;
  border-bottom: 2px solid #1D3F91; margin-bottom: 16px; }
.org { font-weight: 800; color: #1D3F91; font-size: 15px; }
.logo { text-align: center; }
.logo img { max-height: 54px; max-width: 110px; object-fit: contain; }
.meta { text-align: right; font-size: 11.5px; color: #334155; white-space: pre-line; }
h1 { text-align: center; font-size: 16px; text-transform: uppercase; margin: 0 0 12px; color: #1D3F91; }
.fgrid-doc { display: grid; grid-template-columns: repeat(${paysage ? 3 : 2}, 1fr); gap: 8px 10px; margin-bottom: 12px; }
.fbox { border: 0.75pt solid #CBD5E1; border-radius: 5px; padding: 6px 9px; background: #F8FAFC; break-inside: avoid; }
.fbox.full { grid-column: 1 / -1; }
.fbox.amt { background: #EEF2FF; }
.flbl { font-size: 9.5px; font-weight: 700; color: #475569; text-transform: uppercase; }
.fval { font-size: 12px; font-weight: 600; color: #111318; margin-top: 2px; }
.fbox.amt .fval { font-weight: 800; color: #1D3F91; text-align: right; }
.sec-box { margin-bottom: 10px; break-inside: avoid; }
.sec-box.simple { border: 0.75pt solid #CBD5E1; border-radius: 6px; padding: 8px 10px; background: #F8FAFC; }
.sec-box.juridique { border: 0.75pt solid #E8A808; border-radius: 6px; padding: 8px 10px; background: #FFFBEB; }
.sec-box h3 { margin: 0 0 4px; font-size: 12.5px; color: #1D3F91; }
.sec-box p, .sec-box li { font-size: 11.5px; line-height: 1.45; margin: 0 0 4px; }
.somme-box { margin: 10px 0; padding: 8px 10px; border: 0.75pt solid #1D3F91; border-radius: 5px; background: #EEF2FF; font-size: 11.5px; }
table { width: 100%; border-collapse: collapse; border: 1pt solid #64748B; font-size: ${paysage ? 11 : 12}px; table-layout: auto; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
thead th { background: #1D3F91; color: #fff; padding: 6px 7px; border: 0.75pt solid #93A8D8; overflow-wrap: normal; word-break: normal; hyphens: manual; }
tbody td { padding: 6px 7px; border: 0.75pt solid #94A3B8; overflow-wrap: anywhere; }
.ins { white-space: nowrap; }
tbody tr:nth-child(even) td { background: #F8FAFC; }
tbody tr.tot td { background: #E4E7EC; }
.sign { margin-top: 20px; margin-left: auto; width: 270px; text-align: center; font-size: 12px; break-inside: avoid; }
.sign-images { display: flex; justify-content: center; align-items: center; gap: 12px; margin: 8px 0; }
.sign-images .signature { max-height: 66px; max-width: 130px; }
.sign-images .cachet { max-height: 76px; max-width: 76px; }
.ftr { margin-top: 18px; padding-top: 8px; border-top: 1px solid #CBD5E1; display: flex; justify-content: space-between; font-size: 10.5px; color: #5A6070; }
`;
}

/** A cell's text, escaped, with its amounts, dates and references kept on one line each. */
function celluleHtml(texte: string): string {
  if (estValeurInsecable(texte)) return `<span class="ins">${e(texte)}</span>`;
  return morceauxInsecables(texte)
    .map((m, i) => (i % 2 === 1 ? `<span class="ins">${e(m)}</span>` : e(m)))
    .join('');
}

function tableauPrincipalHtml(doc: DocumentA4): string {
  const n = doc.entetes.length;
  const alignements = doc.alignements ?? [];
  const tete = ligneAuFormat(doc.entetes, n)
    .map((t, j) => `<th style="${styleCelluleCss(styleCellule(doc.alignementsEntetes?.[j], alignements[j], doc.densiteTableau))}">${e(t)}</th>`)
    .join('');
  const corps = (doc.lignes ?? [])
    .map(
      (ligne, i) =>
        `<tr>${ligneAuFormat(ligne, n)
          .map((t, j) => `<td style="${styleCelluleCss(styleCellule(doc.alignementsCellules?.[i]?.[j], alignements[j], doc.densiteTableau))}">${celluleHtml(t)}</td>`)
          .join('')}</tr>`,
    )
    .join('');
  const totaux =
    doc.ligneTotaux && doc.ligneTotaux.length > 0
      ? `<tr class="tot">${ligneAuFormat(doc.ligneTotaux, n)
          .map((t, j) => `<td style="${styleCelluleCss(styleCelluleTotaux(alignements[j], doc.densiteTableau))}"><strong>${celluleHtml(t)}</strong></td>`)
          .join('')}</tr>`
      : '';
  return `<table><thead><tr>${tete}</tr></thead><tbody>${corps}${totaux}</tbody></table>`;
}

function sectionHtml(s: SectionDocument): string {
  const classe = s.encadre === 'simple' || s.encadre === 'juridique' ? ` ${s.encadre}` : '';
  const paragraphes = (s.paragraphes ?? []).map((p) => `<p>${e(p)}</p>`).join('');
  const points = s.points && s.points.length > 0 ? `<ul>${s.points.map((p) => `<li>${e(p)}</li>`).join('')}</ul>` : '';
  const n = s.tableau?.entetes?.length ?? 0;
  const tableau =
    s.tableau && n > 0
      ? `<table><thead><tr>${s.tableau.entetes.map((t) => `<th>${e(t)}</th>`).join('')}</tr></thead><tbody>${(s.tableau.lignes ?? [])
          .map((l) => `<tr>${ligneAuFormat(l, n).map((t) => `<td>${celluleHtml(t)}</td>`).join('')}</tr>`)
          .join('')}</tbody></table>`
      : '';
  return `<div class="sec-box${classe}"><h3>${e(s.titre)}</h3>${paragraphes}${points}${tableau}</div>`;
}

function signatureHtml(doc: DocumentA4, signature: string | undefined, cachet: string | undefined): string {
  const s = doc.structure;
  const ville = s?.villeSignature && s.villeSignature.trim() !== '' ? s.villeSignature : '________';
  const fonction = s?.signataireFonction && s.signataireFonction.trim() !== '' ? s.signataireFonction : 'Le Responsable';
  const images =
    signature || cachet
      ? `<div class="sign-images">${signature ? `<img class="signature" src="${e(signature)}" alt="Signature">` : ''}${
          cachet ? `<img class="cachet" src="${e(cachet)}" alt="Cachet">` : ''
        }</div><div style="font-size:10px;font-style:italic;color:#64748B">Signature importée</div>`
      : '<div style="font-size:11px;color:#64748B;margin:26px 0 34px">Signature et cachet</div>';
  const nom = s ? nomSignataire(s) : '';
  return (
    `<div class="sign"><div>Fait à ${e(ville)}, le ${e(doc.dateDocument)}</div>` +
    `<div style="font-weight:700;margin-top:4px">${e(fonction)}</div>${images}` +
    (nom !== '' ? `<div style="font-weight:800;color:#1D3F91;margin-top:6px">${e(nom)}</div>` : '') +
    '</div>'
  );
}

export function documentHtmlA4(doc: DocumentA4): string {
  const orientation: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const { logo, signature, cachet } = imagesStructure(doc.structure ?? ({} as DocumentA4['structure']));
  const meta = [
    doc.structure?.mentionsDroite ?? '',
    doc.reference && doc.reference.trim() !== '' ? `Réf. : ${doc.reference}` : '',
    `Date : ${doc.dateDocument ?? ''}`,
  ]
    .filter((l) => l.trim() !== '')
    .map(e)
    .join('\n');
  const boites =
    doc.pairesFiche && doc.pairesFiche.length > 0
      ? `<div class="fgrid-doc">${doc.pairesFiche
          .map(
            (p) =>
              `<div class="fbox${p.pleineLargeur ? ' full' : ''}${p.estMontant ? ' amt' : ''}"><div class="flbl">${e(p.libelle)}</div><div class="fval">${e(p.valeur)}</div></div>`,
          )
          .join('')}</div>`
      : '';
  const somme =
    doc.mentionSommeEnLettres && doc.mentionSommeEnLettres.trim() !== ''
      ? `<div class="somme-box"><strong>Arrêté le présent document à la somme de :</strong> ${e(doc.mentionSommeEnLettres)}.</div>`
      : '';
  return (
    `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>${e(doc.titre)}</title><style>${styleFeuille(orientation)}</style></head><body>` +
    '<div class="stripe"></div>' +
    `<div class="hdr"><div class="org">${e(doc.structure?.nomOrganisme)}</div><div class="logo">${
      logo ? `<img src="${e(logo)}" alt="Logo">` : ''
    }</div><div class="meta">${meta}</div></div>` +
    `<h1>${e(doc.titre)}</h1>` +
    boites +
    (doc.entetes && doc.entetes.length > 0 ? tableauPrincipalHtml(doc) : '') +
    (doc.sections ?? []).map(sectionHtml).join('') +
    somme +
    (doc.signable ? signatureHtml(doc, signature, cachet) : '') +
    // The page does not number its printed pages, so the footer claims no page count.
    `<div class="ftr"><span></span><span>${formatA4(orientation)}</span></div>` +
    '</body></html>'
  );
}

/** Delay between writing the frame and asking it to print: lets its images and fonts settle. */
const DELAI_IMPRESSION_MS = 180;
/** How long the frame stays after its print request; the dialog has copied the page by then. */
const DELAI_RETRAIT_CADRE_MS = 3_000;
const STYLE_CADRE = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';

function dialogueFenetre(): ResultatImpression {
  try {
    window.print();
  } catch {
    // Nothing is left to try; the user can still use the viewer's other actions.
  }
  return { ok: true, message: "Fenêtre d'impression ouverte." };
}

export async function imprimerViaPont(
  pdfBase64: string,
  html: string,
  jobName: string,
  orientation: Orientation = 'portrait',
): Promise<ResultatImpression> {
  const mobile = obtenirPontMobile();
  if (mobile !== null) {
    try {
      await appelerMobile(mobile, 'printPdf', { filename: `print-${Date.now()}.pdf`, base64: pdfBase64, jobName, orientation });
      return { ok: true, message: `Service d'impression Android ouvert (${motOrientation(orientation)}).` };
    } catch (erreur) {
      return { ok: false, message: `Impression Android impossible : ${texteErreur(erreur)}` };
    }
  }
  try {
    const cadre = document.createElement('iframe');
    cadre.setAttribute('style', STYLE_CADRE);
    cadre.setAttribute('aria-hidden', 'true');
    cadre.tabIndex = -1;
    document.body.appendChild(cadre);
    const page = cadre.contentDocument ?? cadre.contentWindow?.document ?? null;
    if (page === null) {
      cadre.remove();
      return dialogueFenetre();
    }
    page.open();
    page.write(html);
    page.close();
    setTimeout(() => {
      try {
        cadre.contentWindow!.focus();
        cadre.contentWindow!.print();
      } catch {
        dialogueFenetre();
      }
      setTimeout(() => {
        if (cadre.isConnected) cadre.remove();
      }, DELAI_RETRAIT_CADRE_MS);
    }, DELAI_IMPRESSION_MS);
    return { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." };
  } catch {
    return dialogueFenetre();
  }
}

export async function imprimerDocumentA4(doc: DocumentA4): Promise<ResultatImpression & { definition: TDocumentDefinitions }> {
  const orientation: Orientation = doc.orientation === 'landscape' ? 'landscape' : 'portrait';
  const document = { ...doc, orientation };
  const definition = definitionPdfA4(document);
  // Only the phone's print service takes a PDF; elsewhere the page alone is printed.
  const base64 = obtenirPontMobile() !== null ? await definitionEnPdfBase64(definition) : '';
  const resultat = await imprimerViaPont(base64, documentHtmlA4(document), String(doc.titre ?? ''), orientation);
  return { ...resultat, definition };
}
