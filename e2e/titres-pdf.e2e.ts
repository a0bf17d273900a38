// PDFs saved by the built application carry their title in the document information, where a PDF
// reader, a screen reader and a file list find it: a record sheet, a module's list, a blank form
// and the synthesis, each saved from the A4 viewer into the Documents folder and read by pdfinfo.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { infoPdf } from './outils/poppler';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const fichiers = () => (existsSync(dossierDocuments()) ? readdirSync(dossierDocuments()) : []);

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-titres-pdf-'));
  const env = { USERPROFILE: maison, LOCALAPPDATA: maison };
  [harnais, nav] = await Promise.all([demarrerHarnais({ env }), ouvrirChromium({ largeur: 1280, hauteur: 900 })]);
  page = nav.page;
  await installerPontBureau(page, harnais.url);
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

/** Saves the document the viewer shows; gives its title as shown and what pdfinfo reads of the file. */
async function enregistrerDepuisVisualiseur(): Promise<{ titre: string; info: string }> {
  await page.getByTestId('apercu-feuille-a4').waitFor();
  const titre = (await page.locator('.zorvel-doc-v-title').textContent()) ?? '';
  const avant = new Set(fichiers());
  await page.getByTestId('apercu-telecharger-pdf').click();
  let nouveau = '';
  await expect.poll(() => (nouveau = fichiers().find((f) => !avant.has(f) && f.endsWith('.pdf')) ?? ''), { timeout: 30_000 }).not.toBe('');
  await expect.poll(() => page.locator('.zorvel-doc-v-status').textContent(), { timeout: 30_000 }).toContain(nouveau);
  await page.getByTestId('fermer-apercu').click();
  return { titre, info: infoPdf(join(dossierDocuments(), nouveau)) };
}

const titreDe = (info: string) => /^Title:\s+(.*)$/m.exec(info)?.[1] ?? '';

describe('titre des PDF', () => {
  it('synthèse, liste, fiche vierge et fiche : le titre du document dans ses informations', async () => {
    await ouvrirEnProprietaire(page, harnais.url);
    await page.getByTestId('charger-exemples-accueil').click();
    await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();

    const ouvertures: Array<[string, () => Promise<void>]> = [
      ['synthèse', () => page.getByTestId('btn-pdf-synthese-accueil').click()],
      [
        'liste',
        async () => {
          await page.getByTestId('nav-module1').click();
          await page.getByTestId('apercu-module1').click();
        },
      ],
      ['fiche vierge', () => page.getByTestId('fiche-vierge-module1').click()],
      [
        'fiche',
        async () => {
          await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir', exact: true }).first().click();
          await page.getByTestId('pdf-module1').click();
        },
      ],
    ];
    for (const [document, ouvrir] of ouvertures) {
      await ouvrir();
      const { titre, info } = await enregistrerDepuisVisualiseur();
      expect(titre, document).not.toBe('');
      expect(titreDe(info), document).toBe(titre);
    }
  });
});
