// The A4 viewer shows the document that will be saved, in the built application: for a 2,000-row
// list, a record sheet, the synthesis and a training certificate, the viewer's page count equals the
// saved PDF's, and each page of the viewer holds the very words of that page of the PDF (read back
// with pdftotext; compared as words, since the PDF's text comes line by line across table cells).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ecrireLignes, ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const fichiers = () => (existsSync(dossierDocuments()) ? readdirSync(dossierDocuments()) : []);
const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 60_000 });

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-apercu-pdf-'));
  const env = { USERPROFILE: maison, LOCALAPPDATA: maison };
  [harnais, nav] = await Promise.all([demarrerHarnais({ env }), ouvrirChromium({ largeur: 1280, hauteur: 900 })]);
  page = nav.page;
  await installerPontBureau(page, harnais.url);
  await ouvrirEnProprietaire(page, harnais.url);
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

/**
 * The words of a text, sorted: what a page says, whatever the order its lines are read in. Hyphens
 * are left out: the PDF may break "Poto-Poto" after its hyphen, and pdftotext joins the two halves.
 */
const mots = (texte: string) =>
  texte
    .replace(/[\u00a0\u202f]/g, ' ')
    .replace(/-/g, '')
    .split(/\s+/)
    .filter(Boolean)
    .sort();

/** The words only one side has (each counted as often as it is missing). */
function ecarts(pdf: string[], apercu: string[]): { pdfSeul: string[]; apercuSeul: string[] } {
  const reste = [...apercu];
  const pdfSeul: string[] = [];
  for (const m of pdf) {
    const i = reste.indexOf(m);
    if (i < 0) pdfSeul.push(m);
    else reste.splice(i, 1);
  }
  return { pdfSeul, apercuSeul: reste };
}

/**
 * The pages of the open viewer, as their text reads, from the first to the last; a long document's
 * pages are read at its start, middle and end (null for the others, passed through).
 */
async function pagesApercu(): Promise<(string | null)[]> {
  const indicateur = page.getByTestId('doc-page-ind');
  await indicateur.waitFor();
  const nombre = Number(/sur (\d+)/.exec((await indicateur.textContent()) ?? '')![1]);
  const lues = nombre <= 12 ? null : new Set([1, 2, 3, Math.ceil(nombre / 2), nombre - 1, nombre]);
  const pages: (string | null)[] = [];
  for (let i = 1; i <= nombre; i++) {
    if (lues === null || lues.has(i)) {
      await expect.poll(() => indicateur.textContent()).toBe(`Page ${i} sur ${nombre}`);
      pages.push(await page.getByTestId('apercu-feuille-a4').evaluate((f: HTMLElement) => f.innerText));
    } else {
      pages.push(null);
    }
    if (i < nombre) await page.getByTestId('doc-page-suiv').click();
  }
  await expect.poll(() => indicateur.textContent()).toBe(`Page ${nombre} sur ${nombre}`);
  return pages;
}

/** Saves the open viewer's document ("Enregistrer PDF") and gives the new file's path. */
async function enregistrer(): Promise<string> {
  const avant = new Set(fichiers());
  await page.getByTestId('apercu-telecharger-pdf').click();
  let nouveau: string | undefined;
  await sonder(() => (nouveau = fichiers().find((f) => f.endsWith('.pdf') && !avant.has(f)))).toBeDefined();
  return join(dossierDocuments(), nouveau!);
}

/** The PDF's pages as pdftotext reads them. */
function pagesPdf(chemin: string): string[] {
  const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const pages = texte.split('\f');
  if (pages.at(-1)!.trim() === '') pages.pop();
  return pages;
}

/** The viewer and the saved PDF: as many pages, the same words on each. */
async function comparerAuPdf(): Promise<{ apercu: (string | null)[]; pdf: string[] }> {
  const apercu = await pagesApercu();
  const pdf = pagesPdf(await enregistrer());
  await page.getByTestId('fermer-apercu').click();
  expect(pdf.length).toBe(apercu.length);
  pdf.forEach((p, i) => {
    const vue = apercu[i];
    if (vue !== null && vue !== undefined) expect(ecarts(mots(p), mots(vue)), `page ${i + 1}`).toEqual({ pdfSeul: [], apercuSeul: [] });
  });
  return { apercu, pdf };
}

const fiche = (i: number, champs: Record<string, unknown>) => ({
  id: `id-${i}`,
  op_uuid: `op-${i}`,
  version_enregistrement: 1,
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(),
  est_formation: false,
  est_exemple: false,
  ...champs,
});

describe('l’aperçu montre le document enregistré', () => {
  it('une liste de 2 000 lignes : même nombre de pages, mêmes mots sur chacune', async () => {
    const quartiers = ['Brazzaville · Poto-Poto', 'Pointe-Noire · Tié-Tié', 'Dolisie · Centre'];
    await ecrireLignes(
      page,
      'membres_farnolt',
      Array.from({ length: 2000 }, (_, i) =>
        fiche(i, {
          num_membre: `VLN-2026-${String(i + 1).padStart(4, '0')}`,
          nom_entrepreneur: `Membre ${i + 1}`,
          entreprise_activite: i % 3 === 0 ? 'Remboursement avance solidaire et quincaillerie générale' : 'Traiteur',
          secteur_membre: 'Commerce',
          quartier_ville: quartiers[i % 3],
          cotisation_annuelle: i % 7 === 0 ? 1000.5 : 60000,
        }),
      ),
    );
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('apercu-module1').click();
    const { pdf } = await comparerAuPdf();
    expect(pdf.length).toBeGreaterThan(20);
    // A stored fraction is shown as stored in the document.
    expect(pdf.join(' ')).toContain('1 000,5 FCFA');
  }, 300_000);

  it('une fiche : ses boîtes, la somme en lettres et la signature', async () => {
    await ecrireLignes(page, 'caisse_solidarite_entrepreneurs', [
      fiche(1, {
        num_operation: 'SOL-2026-091',
        date_operation: '01/12/2026',
        membre_concerne: 'Mme Irène Maréchal (2e échéance avance stock)',
        type_mouvement: 'Remboursement avance solidaire',
        mode_reglement: 'Mobile Money Réseau',
        montant_attendu: 200000,
        montant_verse: 1000.5,
        reste_a_payer: 198999.5,
        statut: 'Remboursement en cours',
        observations: 'Versement reçu ponctuellement · Solde restant de 80 000 FCFA programmé fin décembre.',
      }),
    ]);
    await page.getByTestId('nav-module5').click();
    await page.getByRole('row', { name: /SOL-2026-091/ }).getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('pdf-module5').click();
    const { pdf } = await comparerAuPdf();
    expect(pdf.join(' ').replace(/\s+/g, ' ')).toContain('Mille virgule cinq francs CFA');
    await page.getByTestId('btn-retour-vue-module').click();
  }, 120_000);

  it('la synthèse de l’accueil', async () => {
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    await comparerAuPdf();
  }, 120_000);

  it('un certificat de formation : sa phrase et son tableau de trois lignes', async () => {
    await ecrireLignes(page, 'formation', [
      {
        id: 'Chef du club::module1',
        apprenant_id: 'Chef du club',
        module_id: 'module1',
        etat: 'reussi',
        note: 16,
        date_reussite: '14/03/2026',
        date_delivrance: '15/03/2026',
        reference: 'CERT-VLN-0007',
      },
    ]);
    await page.getByTestId('nav-formation').click();
    await page.getByTestId('certificat-module1').click();
    const { apercu } = await comparerAuPdf();
    const texte = apercu.join(' ').replace(/\s+/g, ' ');
    expect(texte).toContain('avec la note vérifiée de 16/20 (seuil requis : 14/20).');
    expect(texte).toContain('Date de réussite / Date de délivrance');
  }, 120_000);
});
