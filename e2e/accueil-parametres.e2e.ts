// The home dashboard and the settings screen in Chromium, bridged to the native harness whose save
// command writes into a test Documents folder: samples, the synthesis PDF (read back with poppler),
// the settings' save and journal, image imports (a WebP comes back as PNG) and the display sliders.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { PNG_1PX } from '../web/documents/documentsEssai';
import { formaterMontant } from '../web/forms/monnaie';
import { MODULE_MEMBRES, MODULE_OPPORTUNITES } from '../web/modules/definitions';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

const MESSAGE_IMAGE = 'Impossible de charger ce fichier image.';

let dossier: string;
let harnais: Harnais;
let serveur: ServeurDev;
let nav: Navigateur;
let page: Page;

beforeAll(async () => {
  dossier = await mkdtemp(join(tmpdir(), 'zorvel-accueil-'));
  await mkdir('e2e/captures', { recursive: true });
  [harnais, serveur] = await Promise.all([
    demarrerHarnais({ env: { HOME: dossier, USERPROFILE: dossier } }),
    demarrerViteDev(),
  ]);
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  page = nav.page;
  await installerPontBureau(page, harnais.url);
}, 90_000);
afterAll(async () => {
  await nav?.fermer();
  await Promise.all([harnais?.fermer(), serveur?.fermer()]);
  await rm(dossier, { recursive: true, force: true });
});

async function ouvrir(requete = '') {
  await page.goto(`${serveur.url}/e2e/pages/accueil.html${requete}`);
  await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
}

beforeEach(async () => {
  await page.setViewportSize({ width: 1280, height: 900 });
  await ouvrir();
  await page.evaluate(async () => {
    await Promise.all(window.magasin.baseLocale.tables.map((t) => t.clear()));
    localStorage.clear();
  });
  await ouvrir();
});

const journal = () => page.evaluate(async () => (await window.magasin.lireJournalEnOrdre()).map((e) => [e.utilisateur, e.action, e.details]));
const structureStockee = () =>
  page.evaluate(async () => (await window.magasin.baseLocale.parametres.get('structure'))?.valeur as Record<string, unknown> | undefined);
const messageParametres = () => page.getByTestId('message-parametres').locator('span').textContent();

/** A 300 × 120 picture with a wide stroke of `couleur`, encoded by Chromium in `type`. */
async function imageDessinee(type: 'image/png' | 'image/webp', couleur: string): Promise<Buffer> {
  const dataUrl = await page.evaluate(
    ({ type, couleur }) => {
      const toile = document.createElement('canvas');
      toile.width = 300;
      toile.height = 120;
      const c = toile.getContext('2d')!;
      c.fillStyle = couleur;
      c.fillRect(10, 40, 280, 40);
      return toile.toDataURL(type);
    },
    { type, couleur },
  );
  expect(dataUrl.startsWith(`data:${type};base64,`)).toBe(true);
  return Buffer.from(dataUrl.split(',')[1], 'base64');
}

/** Saves the shown shell document as PDF through the harness; its path in the test Documents folder. */
async function enregistrerPdf(): Promise<string> {
  await page.getByTestId('apercu-telecharger-pdf').click();
  const statut = page.getByText(/^PDF enregistré\. Fichier enregistré dans : /);
  await statut.waitFor({ timeout: 30_000 });
  const chemin = /Fichier enregistré dans : (.+)$/.exec((await statut.textContent()) ?? '')![1];
  await page.getByTestId('fermer-apercu').click();
  return chemin;
}

describe('accueil', () => {
  it('empty database, owner: the samples button loads 15, 3 per module, then goes; the load is journaled', async () => {
    await expect(page.getByTestId('kpi-total-fiches').textContent()).resolves.toBe('0');
    await page.getByTestId('charger-exemples-accueil').dblclick();
    await expect.poll(() => page.getByTestId('kpi-total-fiches').textContent()).toBe('15');
    await expect(page.locator('.zorvel-quick-mod-btn .zorvel-badge.gris').allTextContents()).resolves.toEqual(['3', '3', '3', '3', '3']);
    await expect(page.getByTestId('charger-exemples-accueil').count()).resolves.toBe(0);
    expect(await journal()).toEqual([['awa', 'GENERATION_EXEMPLES', 'nb=15']]);
  });

  it('a reader and a collaborator never see the samples button', async () => {
    for (const requete of ['?role=lecteur', '?collaborateur=1&role=gestionnaire']) {
      await ouvrir(requete);
      await expect(page.getByTestId('kpi-total-fiches').textContent()).resolves.toBe('0');
      await expect(page.getByTestId('charger-exemples-accueil').count()).resolves.toBe(0);
    }
  });

  it('synthesis PDF: samples-only figures, the real record alone in its module’s figures, training rows nowhere', async () => {
    await page.evaluate(async () => {
      const m = window.magasin;
      await m.genererExemples('awa');
      await m.enregistrerFiche('opportunites_affaires_reseau', { ref_opportunite: 'OPP-REEL', montant_estime: 777000, statut: 'Affaire conclue' }, 'awa');
      await m.enregistrerFiche('opportunites_affaires_reseau', { ref_opportunite: 'OPP-STAGE', montant_estime: 999000 }, 'awa', true);
    });
    await ouvrir();
    await expect(page.getByTestId('kpi-total-fiches').textContent()).resolves.toBe('16');
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    const chemin = await enregistrerPdf();
    expect(chemin).toMatch(/[/\\]Documents[/\\]ZORVEL Farnolt Pro[/\\]Synthese-vln-portrait\.pdf$/);

    const info = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
    expect(info).toMatch(/Page size:\s+595\.2\d? x 841\.8\d? pts \(A4\)/);
    const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    const cotisations = MODULE_MEMBRES.exemples.reduce((s, e) => s + Number(e.cotisation_annuelle), 0);
    expect(texte).toContain(`Total cotisation annuelle : ${formaterMontant(cotisations)}`);
    expect(texte).toContain(`Total chiffre d'affaires estimé : ${formaterMontant(777000)}`);
    expect(texte).toContain('Total opportunités : 1');
    expect(texte).not.toContain(formaterMontant(999000));
    expect(texte).toMatch(/Opportunités & Recommandations Opportunité d'affaires 4 /);
    const lignes = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });
    expect(lignes).toMatch(/TOTAL GÉNÉRAL\s+16\s*$/m);
    expect(texte).toContain('SYN-VLN');
    expect(texte).toContain('16 dossier(s)');
    expect(texte).toContain(MODULE_OPPORTUNITES.nom);
  });
});

describe('paramètres', () => {
  beforeEach(async () => {
    await page.getByTestId('nav-parametres').click();
  });

  it('DRC chosen and saved: its currency and notes stored, MAJ_PARAMETRES with the name last, the chain intact', async () => {
    await page.getByTestId('param-nom-org').fill('Club de Kinshasa-Gombe');
    await page.getByLabel('Pays & devise').selectOption('CD');
    await page.getByTestId('btn-sauver-structure').click();
    await expect.poll(messageParametres).toBe('Identité et préférences documentaires enregistrées.');
    const s = await structureStockee();
    expect(s).toMatchObject({ paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' });
    expect((await journal()).at(-1)).toEqual(['awa', 'MAJ_PARAMETRES', 'Club de Kinshasa-Gombe']);
    await expect(page.evaluate(() => window.magasin.verifierChaineJournal())).resolves.toMatchObject({ intact: true });
  });

  it('a typed name, then a ticked box: the name is stored too', async () => {
    await page.getByTestId('param-nom-org').fill('Club tapé puis coché');
    await page.getByLabel('Apposer mon cachet').check();
    await expect.poll(messageParametres).toBe('Identité et préférences documentaires enregistrées.');
    expect(await structureStockee()).toMatchObject({ nomOrganisme: 'Club tapé puis coché', apposerCachet: true });
  });

  it('images: a PNG twice in a row, a text file refused, a WebP stored as PNG', async () => {
    const png = { name: 'logo.png', mimeType: 'image/png', buffer: Buffer.from(PNG_1PX.split(',')[1], 'base64') };
    const champ = page.getByTestId('input-logoDataUrl');
    for (let fois = 0; fois < 2; fois++) {
      await page.evaluate(() => window.magasin.baseLocale.journal.clear());
      await champ.setInputFiles(png);
      await expect.poll(journal).toEqual([['awa', 'MAJ_PARAMETRES', 'Mon Entreprise']]);
      await expect.poll(messageParametres).toBe('Visuel importé et activé pour vos documents A4.');
    }
    expect(await structureStockee()).toMatchObject({ logoDataUrl: PNG_1PX, afficherLogo: true });
    await expect(page.getByRole('img', { name: 'Aperçu logo' }).getAttribute('src')).resolves.toBe(PNG_1PX);

    await page.getByTestId('input-signatureDataUrl').setInputFiles({ name: 'signature.png', mimeType: 'image/png', buffer: Buffer.from('pas une image') });
    await expect.poll(messageParametres).toBe(MESSAGE_IMAGE);
    await page.getByTestId('input-cachetDataUrl').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('texte') });
    const s = await structureStockee();
    expect([s?.signatureDataUrl, s?.cachetDataUrl, s?.apposerSignature]).toEqual([undefined, undefined, false]);

    const webp = await imageDessinee('image/webp', '#1d3f91');
    await page.getByTestId('input-cachetDataUrl').setInputFiles({ name: 'cachet.webp', mimeType: 'image/webp', buffer: webp });
    await expect.poll(async () => String((await structureStockee())?.cachetDataUrl ?? '')).toMatch(/^data:image\/png;base64,iVBORw0KGgo/);
    expect((await structureStockee())?.apposerCachet).toBe(true);
  });

  it('the signature reaches the PDF only while its box is ticked', async () => {
    // A wide black stroke, easy to find on the page's image.
    const signature = await imageDessinee('image/png', '#000000');
    await page.getByTestId('input-signatureDataUrl').setInputFiles({ name: 'signature.png', mimeType: 'image/png', buffer: signature });
    await expect.poll(messageParametres).toBe('Visuel importé et activé pour vos documents A4.');

    let tour = 0;
    const imagesDuPdf = async () => {
      await page.getByTestId('nav-accueil').click();
      await page.getByTestId('btn-pdf-synthese-accueil').click();
      const chemin = await enregistrerPdf();
      await page.getByTestId('nav-parametres').click();
      // Kept for a look: the signature block at the foot of the page.
      execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', chemin, `e2e/captures/synthese-signature-${++tour}`]);
      // One line per image under two heading lines; a PNG with transparency adds its mask ("smask").
      const lignes = execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' }).trim().split('\n').slice(2);
      return lignes.filter((l) => l.trim().split(/\s+/)[2] === 'image').length;
    };
    expect(await imagesDuPdf()).toBe(1);
    await page.getByLabel('Apposer ma signature').uncheck();
    await expect.poll(async () => (await structureStockee())?.apposerSignature).toBe(false);
    expect(await imagesDuPdf()).toBe(0);
    await page.getByLabel('Apposer ma signature').check();
    await expect.poll(async () => (await structureStockee())?.apposerSignature).toBe(true);
    expect(await imagesDuPdf()).toBe(1);
  });

  it.each([
    [390, 'dp', 40, 2, 'Rétablir (40 dp / 2 dp)'],
    [1280, 'px', 44, 8, 'Rétablir les valeurs par défaut'],
  ])('at %i px the sliders read "%s" and the reset gives %i / %i', async (largeur, unite, hauteur, ecart, libelleReset) => {
    await page.setViewportSize({ width: largeur, height: 844 });
    const curseur = page.getByTestId('slider-hauteur-champs');
    await curseur.fill('52');
    await page.getByTestId('slider-espacement-libelle').fill('12');
    await expect(page.getByText(`Hauteur (52 ${unite})`)).toBeDefined();
    await expect.poll(() => page.locator('label[for="reg-hauteur"]').textContent()).toBe(`Hauteur (52 ${unite})`);
    const cle = largeur < 640 ? 'zorvel-form-affichage-android' : 'zorvel-form-affichage';
    const stocke = () => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), cle);
    await expect.poll(stocke).toEqual({ hauteurChampPx: 52, espacementLibellePx: 12, personnaliseParUtilisateur: true, versionSchema: 2 });
    await page.getByRole('button', { name: libelleReset }).click();
    await expect.poll(() => page.locator('label[for="reg-hauteur"]').textContent()).toBe(`Hauteur (${hauteur} ${unite})`);
    await expect(page.locator('label[for="reg-esp"]').textContent()).resolves.toBe(`Écart libellé (${ecart} ${unite})`);
    await expect.poll(stocke).toEqual({ hauteurChampPx: hauteur, espacementLibellePx: ecart, personnaliseParUtilisateur: false, versionSchema: 2 });
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--zorvel-field-height').trim())).toBe(`${hauteur}px`);
  });
});

describe('captures (390 et 1280 px, clair et sombre)', () => {
  it('home with samples, then each settings tab; nothing spills sideways', async () => {
    await page.evaluate(async () => {
      await window.magasin.genererExemples('awa');
      await window.magasin.baseLocale.parametres.put({
        cle: 'structure',
        valeur: { nomOrganisme: 'Club des Entrepreneurs de Poto-Poto', signataireNom: 'Awa Diallo' },
      });
    });
    for (const theme of ['clair', 'sombre'] as const) {
      for (const largeur of [390, 1280]) {
        await page.setViewportSize({ width: largeur, height: largeur < 640 ? 844 : 900 });
        await page.evaluate((t) => localStorage.setItem('zorvel-theme', t), theme);
        await ouvrir();
        await page.getByTestId('kpi-total-fiches').waitFor();
        await page.screenshot({ path: `e2e/captures/accueil-${largeur}-${theme}.png`, fullPage: true });
        expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
        await page.getByTestId('nav-parametres').click();
        for (const onglet of ['identite', 'visuels', 'orientation', 'affichage']) {
          await page.getByTestId(`param-tab-${onglet}`).click();
          await page.screenshot({ path: `e2e/captures/parametres-${onglet}-${largeur}-${theme}.png`, fullPage: true });
          expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `${onglet} ${largeur}`).toBe(true);
        }
      }
    }
  });
});
