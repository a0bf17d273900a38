// The A4 viewer draws its own sheet and the saved PDF keeps its own pages, in the built application:
// a list is cut into pages of 18 rows in portrait and 12 in landscape, with the header (ending with
// the format), the subtitle line of a subtitle-less list and the footer (the organisation's name) on
// every page, the totals on the last; a record sheet stays one page whatever its rows; a training
// certificate's preview says its own short sentence. Each saved PDF is read back with poppler: its
// pages are its own, every row and the long sentence are in it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ecrireLignes, ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { infoPdf, textePdfSurUneLigne } from './outils/poppler';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;

const ORGANISME = 'Mon Entreprise';
const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const fichiers = () => (existsSync(dossierDocuments()) ? readdirSync(dossierDocuments()) : []);
const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 30_000 });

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

interface PageApercu {
  lignes: number;
  entete: string;
  sousTitre: string;
  pied: string;
  totaux: string | null;
}

/** Every page of the open viewer, from the first to the last, as the sheet shows it. */
async function pagesApercu(): Promise<PageApercu[]> {
  const indicateur = page.getByTestId('doc-page-ind');
  const nombre = Number(/sur (\d+)/.exec((await indicateur.textContent()) ?? '')![1]);
  const pages: PageApercu[] = [];
  for (let i = 1; i <= nombre; i++) {
    await sonder(() => indicateur.textContent()).toBe(`Page ${i} sur ${nombre}`);
    pages.push(
      await page.getByTestId('apercu-feuille-a4').evaluate((f: HTMLElement) => ({
        lignes: f.querySelectorAll('tbody tr').length,
        entete: (f.querySelector('[data-testid="doc-a4-header-3col"]') as HTMLElement).innerText.replace(/\s+/g, ' '),
        sousTitre: f.querySelector('.zorvel-doc-a4-soustitre')?.textContent ?? '',
        pied: f.querySelector('.zorvel-doc-a4-ftr')?.textContent ?? '',
        totaux: f.querySelector('tfoot')?.textContent ?? null,
      })),
    );
    if (i < nombre) await page.getByTestId('doc-page-suiv').click();
  }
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

const pagesPdf = (chemin: string) => Number(/Pages:\s+(\d+)/.exec(infoPdf(chemin))![1]);

describe('le visualiseur montre sa feuille, le PDF garde ses pages', () => {
  it('une liste de 40 lignes : 18, 18 et 4 en portrait, 12, 12, 12 et 4 en paysage, l’en-tête, la ligne de format et le pied sur chaque page ; le PDF, toutes ses lignes', async () => {
    await ecrireLignes(
      page,
      'membres_farnolt',
      Array.from({ length: 40 }, (_, i) =>
        fiche(i, {
          num_membre: `VLN-2026-${String(i + 1).padStart(4, '0')}`,
          nom_entrepreneur: `Membre ${i + 1}`,
          entreprise_activite: 'Traiteur',
          secteur_membre: 'Commerce',
          quartier_ville: 'Poto-Poto',
          cotisation_annuelle: 60000,
        }),
      ),
    );
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('apercu-module1').click();
    for (const [orientation, mot, format, colonnes, attendues] of [
      ['portrait', 'Portrait', 'Portrait (A4 vertical) (210 × 297 mm)', 6, [18, 18, 4]],
      ['landscape', 'Paysage', 'Paysage (A4 horizontal) (297 × 210 mm)', 9, [12, 12, 12, 4]],
    ] as const) {
      await page.getByTestId(`orientation-apercu-${orientation}`).click();
      await sonder(() => page.getByTestId('apercu-feuille-a4').getAttribute('data-orientation')).toBe(orientation);
      await sonder(() => page.getByTestId('doc-page-ind').textContent()).toBe(`Page 1 sur ${attendues.length}`);
      const pages = await pagesApercu();
      expect(pages.map((p) => p.lignes), orientation).toEqual(attendues);
      pages.forEach((p, i) => {
        expect(p.entete.startsWith(ORGANISME), `${orientation} page ${i + 1}`).toBe(true);
        expect(p.entete.endsWith(`Format : A4 ${mot}`), `${orientation} page ${i + 1}`).toBe(true);
        expect(p.sousTitre).toBe(`Format ${format} · ${colonnes} colonnes`);
        expect(p.pied).toBe(`${ORGANISME}A4 ${mot} · Page ${i + 1} sur ${attendues.length}`);
      });
      expect(pages.map((p) => p.totaux?.startsWith('TOTAL (40)') ?? false)).toEqual(attendues.map((_, i) => i === attendues.length - 1));

      // The saved PDF lays its own pages: every row is in it, each page with its own footer.
      const pdf = await enregistrer();
      const texte = textePdfSurUneLigne(pdf);
      const nombre = pagesPdf(pdf);
      for (let i = 1; i <= 40; i++) expect(texte).toContain(`VLN-2026-${String(i).padStart(4, '0')}`);
      expect(texte).toContain(`A4 ${mot} · Page ${nombre} sur ${nombre}`);
    }
    await page.getByTestId('fermer-apercu').click();
  }, 120_000);

  it('une fiche et ses boîtes : une page, quelles que soient ses lignes ; la somme en lettres', async () => {
    await ecrireLignes(page, 'caisse_solidarite_entrepreneurs', [
      fiche(1, {
        num_operation: 'SOL-2026-091',
        date_operation: '01/12/2026',
        membre_concerne: 'Mme Irène Maréchal (2e échéance avance stock)',
        type_mouvement: 'Remboursement avance solidaire',
        mode_reglement: 'Mobile Money Réseau',
        montant_attendu: 200000,
        montant_verse: 120000,
        reste_a_payer: 80000,
        statut: 'Remboursement en cours',
        observations: 'Versement reçu ponctuellement · Solde restant de 80 000 FCFA programmé fin décembre.',
      }),
    ]);
    await page.getByTestId('nav-module5').click();
    await page.getByRole('row', { name: /SOL-2026-091/ }).getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('pdf-module5').click();
    await sonder(() => page.getByTestId('doc-page-ind').textContent()).toBe('Page 1 sur 1');
    const feuille = page.getByTestId('apercu-feuille-a4');
    expect(await feuille.getByTestId('doc-a4-fiche-structuree').count()).toBe(1);
    expect(await page.getByTestId('doc-a4-somme-lettres').textContent()).toBe(
      'Arrêté le présent document à la somme de : Cent vingt mille francs CFA.',
    );
    expect(await feuille.locator('.zorvel-doc-a4-ftr').textContent()).toBe(`${ORGANISME}A4 Portrait · Page 1 sur 1`);
    const texte = textePdfSurUneLigne(await enregistrer());
    expect(texte).toContain('Cent vingt mille francs CFA.');
    await page.getByTestId('fermer-apercu').click();
    await page.getByTestId('btn-retour-vue-module').click();
  }, 120_000);

  it('un certificat de formation : sa propre phrase dans l’aperçu, celle du PDF avec le seuil', async () => {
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
    const corps = page.locator('.zorvel-doc-a4-corps');
    await sonder(() => corps.textContent()).toBe(
      'ZORVEL certifie que Chef du club a réussi le module « Membres, Entreprises & Adhésions » de ZORVEL Farnolt Pro avec la note vérifiée de 16/20.',
    );
    expect(await page.getByTestId('doc-page-ind').textContent()).toBe('Page 1 sur 1');
    const texte = textePdfSurUneLigne(await enregistrer());
    expect(texte).toContain('avec la note vérifiée de 16/20 (seuil requis : 14/20).');
    await page.getByTestId('fermer-apercu').click();
  }, 120_000);
});
