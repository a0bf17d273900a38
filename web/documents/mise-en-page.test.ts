import { describe, expect, it } from 'vitest';
import type { TDocumentDefinitions } from 'pdfmake/interfaces';
import { definitionEnPdfBase64 } from './chargeurPdf';
import { documentFicheVierge } from './ficheVierge';
import { planDocument, type BlocPlan } from './mise-en-page';
import type { DocumentA4, SectionDocument } from './modele';
import { definitionPdfA4 } from './pdf';
import { definitionTitreFormation, piedTitre, planTitreFormation, type TitreFormation } from './titres';
import { MODULE_SOLIDARITE } from '../modules/definitions';
import { documentFiche, documentListe, PNG_1PX, structureEssai } from '../testing/documentsEssai';

/** The pages pdfmake makes of a definition: the count its footer is given. */
async function pagesPdf(definition: TDocumentDefinitions): Promise<number> {
  let total = 0;
  const pied = definition.footer as (page: number, total: number) => unknown;
  definition.footer = ((page: number, t: number) => {
    total = t;
    return pied(page, t);
  }) as TDocumentDefinitions['footer'];
  await definitionEnPdfBase64(definition);
  return total;
}

/** The same content without the plan's page breaks: the pages pdfmake would make on its own. */
async function pagesNaturelles(doc: DocumentA4): Promise<number> {
  const d = definitionPdfA4(doc);
  d.content = (d.content as unknown as Record<string, unknown>[]).map(({ pageBreak: _saut, ...reste }) => reste) as unknown as TDocumentDefinitions['content'];
  return pagesPdf(d);
}

const MOT_2000 = 'N'.repeat(2000);
const TEXTE_LONG = Array.from({ length: 900 }, (_, i) => `mot${i} d'entraide`).join(' ');

const base = (surcharges: Partial<DocumentA4>): DocumentA4 => ({
  titre: 'Rapport',
  dateDocument: '15/03/2026',
  structure: structureEssai(),
  entetes: [],
  lignes: [],
  signable: true,
  ...surcharges,
});

const sections = (n: number, encadre?: SectionDocument['encadre']): SectionDocument[] =>
  Array.from({ length: n }, (_, i) => ({
    titre: `Question ${i + 1}/5 — Quelle est la bonne pratique pour relancer une facture en retard ?`,
    paragraphes: [`Explication ${i + 1} : ${'Le membre relance poliment par écrit puis par téléphone. '.repeat(3)}`],
    points: ['[ ] Attendre', '[X] Relancer par écrit', '[ ] Menacer', '[ ] Oublier'],
    ...(i % 3 === 0 && { tableau: { entetes: ['Étape', 'Délai', 'Montant'], lignes: [['Rappel', '7 jours', '12 500 FCFA'], ['Mise en demeure', '30 jours', '1 250 000 FCFA']] } }),
    ...(encadre && { encadre }),
  }));

const documents: [string, DocumentA4][] = [
  ['liste de 40 lignes, portrait, 6 colonnes', documentListe(40, 'portrait', 6)],
  ['liste de 333 lignes, paysage, 9 colonnes', documentListe(333, 'landscape', 9)],
  ['liste en densité confort, alignées en haut et en bas', { ...documentListe(60, 'portrait', 6), densiteTableau: 'confort', alignementsCellules: Array.from({ length: 60 }, (_, i) => Array.from({ length: 6 }, () => ({ v: i % 2 ? 'top' : 'bottom', pad: 'confort' }))) }],
  ['liste compacte', { ...documentListe(120, 'landscape', 9), densiteTableau: 'compact' }],
  ['fiche, portrait', documentFiche('portrait')],
  ['fiche, paysage', documentFiche('landscape')],
  ['un mot de 2 000 caractères dans une cellule', { ...documentListe(8, 'portrait', 6), lignes: documentListe(8, 'portrait', 6).lignes.map((l, i) => (i === 3 ? [l[0]!, MOT_2000, ...l.slice(2)] : l)) }],
  ['un mot de 2 000 caractères dans une boîte', base({ typeDocument: 'fiche', orientation: 'landscape', pairesFiche: [{ libelle: 'Nom', valeur: MOT_2000 }, { libelle: 'Ville', valeur: 'Dolisie' }, { libelle: 'Solde', valeur: '1 000,5 FCFA', estMontant: true }] })],
  ['une observation de 20 000 caractères', base({ typeDocument: 'fiche', pairesFiche: [{ libelle: 'Observations', valeur: TEXTE_LONG, pleineLargeur: true }, { libelle: 'Ville', valeur: 'Dolisie' }] })],
  ['une cellule plus haute qu’une page', { ...documentListe(5, 'landscape', 9), lignes: documentListe(5, 'landscape', 9).lignes.map((l, i) => (i === 2 ? [l[0]!, TEXTE_LONG, ...l.slice(2)] : l)) }],
  ['sections d’une évaluation', base({ typeDocument: 'fiche', sections: sections(6), signable: false })],
  ['sections encadrées, paysage', base({ orientation: 'landscape', sections: sections(7, 'juridique'), mentionValidationJuridique: 'Document établi sur la foi des déclarations.' })],
  ['une section plus haute qu’une page', base({ sections: [{ titre: 'Long', paragraphes: [TEXTE_LONG, 'Fin.'], encadre: 'simple' }] })],
  ['synthèse : largeurs en pourcentage', base({ entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'], lignes: Array.from({ length: 5 }, (_, i) => [`Module ${i}`, 'Entreprise', String(i * 7), 'Total cotisation annuelle : 180 000 FCFA · Membres (Membre actif à jour) : 1 · Total membres : 3']), ligneTotaux: ['TOTAL GÉNÉRAL', '', '35', ''], largeursColonnes: ['22%', '17%', 'auto', '*'], pairesFiche: [{ libelle: 'Entreprise / Structure', valeur: 'Club' }, { libelle: 'Appareil', valeur: 'Local' }, { libelle: 'Total enregistrements', valeur: '35 dossier(s)' }] })],
  ['fiche vierge, paysage', documentFicheVierge(MODULE_SOLIDARITE, structureEssai(), 'landscape')],
  ['en-têtes sans lignes, signature et cachet, deux signataires', base({ entetes: ['A', 'B'], structure: structureEssai({ afficherLogo: true, logoDataUrl: PNG_1PX, apposerSignature: true, signatureDataUrl: PNG_1PX, apposerCachet: true, cachetDataUrl: PNG_1PX }), mentionSignatureSecondaire: 'Le membre', mentionSommeEnLettres: 'Mille virgule cinq francs CFA' })],
];

describe('plan de pages : le PDF a exactement les pages prévues, guère plus que sans le plan', () => {
  it.each(documents)('%s', async (_nom, doc) => {
    const plan = planDocument(doc);
    expect(await pagesPdf(definitionPdfA4(doc))).toBe(plan.pages.length);
    // The plan's breaks make the document hardly longer than the library's own breaks would: its
    // widths leave kerning out, so a long flowing text may take a few more lines.
    expect(plan.pages.length).toBeLessThanOrEqual((await pagesNaturelles(doc)) + 1);
  }, 60_000);
});

const rangees = (pages: BlocPlan[][]) => pages.map((p) => p.flatMap((b) => (b.type === 'tableau' ? b.rangees : [])));

describe('plan de pages : contenu', () => {
  it('chaque ligne une fois, dans l’ordre, les totaux à la fin de la dernière partie', () => {
    const doc = documentListe(333, 'landscape', 9);
    const plan = planDocument(doc);
    const indices = rangees(plan.pages).flat().map((r) => r.indice);
    expect(indices).toEqual([...Array.from({ length: 333 }, (_, i) => i), -1]);
    expect(plan.pages[0]![0]).toEqual({ type: 'tete' });
    expect(plan.pages.at(-1)!.at(-1)).toEqual({ type: 'signature' });
  });

  it('les colonnes tiennent dans la page ; un mot de 2 000 caractères ne l’élargit pas', () => {
    for (const doc of [documentListe(10, 'portrait', 6), documents[6]![1]]) {
      const plan = planDocument(doc);
      const n = doc.entetes.length;
      // Content widths, plus each cell's paddings (4.5 × 2 in portrait) and the rules.
      const total = plan.largeurs.reduce((s, l) => s + l, 0) + n * 9 + 2 * 0.9 + (n - 1) * 0.65;
      expect(total).toBeCloseTo(539.28, 1);
    }
  });

  it('une cellule trop haute est coupée en parties qui se suivent, le texte gardé', () => {
    const doc = documents[9]![1];
    const parties = rangees(planDocument(doc).pages).flat().filter((r) => r.indice === 2);
    expect(parties.length).toBeGreaterThan(1);
    expect(parties.slice(1).every((r) => r.suite)).toBe(true);
    expect(parties.map((r) => r.textes[1]).join('')).toBe(TEXTE_LONG);
  });
});

describe('plan des certificats et diplômes', () => {
  const titre = (s: Partial<TitreFormation>): TitreFormation => ({
    typeTitre: 'certificat',
    apprenant: 'Adèle Nkounkou',
    moduleNom: 'Cotisations & Caisse de Solidarité',
    note: 16,
    reference: 'CERT-VLN-0007',
    dateReussite: '14/03/2026',
    dateDelivrance: '15/03/2026',
    ...s,
  });
  it.each<[string, TitreFormation]>([
    ['certificat, portrait', titre({})],
    ['diplôme, paysage', titre({ typeTitre: 'diplome', orientation: 'landscape' })],
    ['un nom de 300 caractères, paysage', titre({ apprenant: 'Adèle Nkounkou '.repeat(20), orientation: 'landscape' })],
    ['un nom de 2 000 caractères sans blanc', titre({ apprenant: MOT_2000 })],
  ])('%s : le PDF a les pages prévues', async (_nom, t) => {
    expect(await pagesPdf(definitionTitreFormation(t))).toBe(planTitreFormation(t).length);
  }, 60_000);

  it('le numéro du support ne se coupe pas après l’indicatif', () => {
    const [pied] = piedTitre(titre({}), 1, 1);
    expect(pied).toMatch(/\+\d+\u00a0/);
    expect(pied).not.toMatch(/\+\d+ /);
  });
});
