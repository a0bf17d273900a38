// The help and about screens in Chromium, on a test page that wires them as the frame does with
// module definitions of its own; the guide goes through the real save command (the native harness,
// USERPROFILE in a temporary folder) and is read back with poppler.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { A4_PAYSAGE, infoPdf, textePdfSurUneLigne } from './outils/poppler';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let harnais: Harnais;
let nav: Navigateur;
let maison: string;

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-ecrans-aide-'));
  [serveur, harnais, nav] = await Promise.all([
    demarrerViteDev(),
    demarrerHarnais({ env: { USERPROFILE: maison } }),
    ouvrirChromium({ largeur: 1280, hauteur: 800 }),
  ]);
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await serveur?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});


/** A new page with the desktop bridge, on the test page with the given query. */
async function ouvrir(requete: string, page?: Page): Promise<Page> {
  const p = page ?? (await nav.contexte.newPage());
  if (!page) await installerPontBureau(p, harnais.url);
  await p.goto(`${serveur.url}/e2e/pages/ecrans-aide.html?${requete}`);
  await p.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  return p;
}

/** Saves the document shown in the viewer and waits for its file. */
async function enregistrerDepuisVisualiseur(page: Page, nomFichier: string): Promise<string> {
  const chemin = join(dossierDocuments(), nomFichier);
  rmSync(chemin, { force: true });
  await page.getByTestId('apercu-telecharger-pdf').click();
  await expect.poll(() => existsSync(chemin), { timeout: 30_000 }).toBe(true);
  await expect.poll(() => page.locator('.zorvel-doc-v-status').textContent()).toBe(`Fichier enregistré dans : ${chemin}`);
  return chemin;
}



describe('aide et à propos', () => {
  it('the guide PDF: the eight section titles in order, the same file name in landscape', async () => {
    const page = await ouvrir('ecran=aide');
    await page.getByTestId('btn-pdf-aide').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    await page.getByTestId('orientation-apercu-landscape').click();
    const chemin = await enregistrerDepuisVisualiseur(page, 'Guide-Aide-vln.pdf');
    const texte = textePdfSurUneLigne(chemin);
    const titres = [
      '1. Travail 100 % hors ligne et données sur votre appareil',
      '2. Mises à jour ponctuelles sans perte de données',
      '3. Sauvegardes chiffrées et verrouillage par code PIN',
      'Module : Membres, Entreprises & Adhésions (Entrepreneur membre)',
      "Module : Opportunités & Recommandations (Opportunité d'affaires)",
      'Module : Conseils, Mentorat & Entraide (Séance de conseil ou mentorat)',
      'Module : Rencontres, Clubs & Événements (Rencontre du réseau)',
      'Module : Cotisations & Caisse de Solidarité (Opération de solidarité)',
    ];
    const positions = titres.map((t) => texte.indexOf(t));
    expect(positions.every((p) => p >= 0), JSON.stringify(positions)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    expect(infoPdf(chemin)).toMatch(A4_PAYSAGE);
    await page.close();
  });

  it('a module without required fields or documents: its first four labels, "Document A4" on screen, "Pièce A4" in the guide', async () => {
    const page = await ouvrir('ecran=aide&module-nu=1');
    await page.getByTestId('sujet-aide-module1').click();
    const pageModule = page.getByTestId('aide-module-module1');
    expect(await pageModule.textContent()).toContain('Document associé : Document A4.');
    expect(await pageModule.locator('li').nth(1).textContent()).toBe('Renseignez les champs obligatoires : Titre, Auteur, Lieu, Date.');
    await page.getByTestId('btn-pdf-aide').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    const texte = textePdfSurUneLigne(await enregistrerDepuisVisualiseur(page, 'Guide-Aide-vln.pdf'));
    expect(texte).toContain('Module : Carnet libre (Entrepreneur membre) Document officiel associé : Pièce A4.');
    await page.close();
  });

  it('a collaborator’s device: no way to the updates screen from help or about', async () => {
    const page = await ouvrir('ecran=aide&secondaire=1');
    expect(await page.getByText('Ouvrir Mises à jour & Nouveautés').count()).toBe(0);
    await ouvrir('ecran=apropos&secondaire=1', page);
    expect(await page.getByTestId('ecran-apropos').isVisible()).toBe(true);
    expect(await page.getByTestId('btn-apropos-mises-a-jour').count()).toBe(0);
    await ouvrir('ecran=apropos', page);
    expect(await page.getByTestId('btn-apropos-mises-a-jour').count()).toBe(1);
    await page.close();
  });
});
