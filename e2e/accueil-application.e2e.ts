// The home dashboard and the settings screen in the built application, as the harness serves it,
// with the desktop bridge forwarding to the harness (saved files land in a test Documents folder):
// first run, samples, the synthesis PDF read back with poppler, the settings' save and its journal
// entry, image imports, the signature in the PDF only while ticked, the display sliders; captures.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { PNG_1PX } from '../web/testing/documentsEssai';
import { formaterMontant } from '../web/forms/monnaie';
import { MODULE_OPPORTUNITES } from '../web/modules/definitions';
import { EXEMPLES_MODULES } from '../web/modules/exemples';
import { chaineJournal, ecrireLignes, lireTable } from './outils/base-brute';
import { creerProprietaireAwa } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

const MESSAGE_ENREGISTRE = 'Identité et préférences documentaires enregistrées.';
const MESSAGE_VISUEL = 'Visuel importé et activé pour vos documents A4.';
const MESSAGE_IMAGE = 'Impossible de charger ce fichier image.';

let dossier: string;
let harnais: Harnais;
let nav: Navigateur;
let page: Page;
/** Every address the owner's page asked for. */
const demandes: string[] = [];

beforeAll(async () => {
  dossier = await mkdtemp(join(tmpdir(), 'zorvel-accueil-app-'));
  await mkdir('e2e/captures', { recursive: true });
  harnais = await demarrerHarnais({ env: { HOME: dossier, USERPROFILE: dossier } });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  page = nav.page;
  page.on('request', (r) => demandes.push(r.url()));
  await installerPontBureau(page, harnais.url);
  // First run: the owner, then home.
  await creerProprietaireAwa(page, harnais.url);
}, 120_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await rm(dossier, { recursive: true, force: true });
});

/** Reloads the application; the session survives in this tab, so home shows again. */
async function recharger() {
  await page.reload();
  await page.getByTestId('accueil').waitFor({ timeout: 30_000 });
}

const journal = async () => chaineJournal(await lireTable(page, 'journal'));
const structureStockee = async () => (await lireTable(page, 'parametres')).find((l) => l.cle === 'structure')?.valeur as Record<string, unknown> | undefined;
const messageParametres = () => page.getByTestId('message-parametres').locator('span').first().textContent();

async function ouvrirParametres() {
  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('ecran-parametres').waitFor();
}

/** Saves the shell document shown as PDF, closes the viewer, and gives the file's path. */
async function enregistrerPdf(): Promise<string> {
  await page.getByTestId('apercu-telecharger-pdf').click();
  const statut = page.getByText(/^Fichier enregistré dans : .*\.pdf$/);
  await statut.waitFor({ timeout: 30_000 });
  const chemin = /Fichier enregistré dans : (.+)$/.exec((await statut.textContent()) ?? '')![1];
  await page.getByTestId('fermer-apercu').click();
  return chemin;
}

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

const fiche = (id: string, valeurs: Record<string, unknown>) => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: 1,
  cree_le: '2026-12-01T08:00:00.000Z',
  modifie_le: '2026-12-01T08:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  ...valeurs,
});

// The tests run in order on one device: each takes the database the previous one left.
describe('accueil et paramètres dans l’application', () => {
  it('a reader never sees the samples button', async () => {
    const proprietaire = (await lireTable(page, 'comptes'))[0];
    await ecrireLignes(page, 'comptes', [{ ...proprietaire, id: 'compte-lecteur', identifiant: 'lea', nom_complet: 'Léa Lecture', role: 'lecteur' }]);
    await page.evaluate(() => sessionStorage.setItem('zorvel-session-uid', 'compte-lecteur'));
    await recharger();
    await expect(page.getByTestId('kpi-total-fiches').textContent()).resolves.toBe('0');
    await expect(page.getByText('Session :').textContent()).resolves.toContain('Léa Lecture (Lecteur)');
    await expect(page.getByTestId('charger-exemples-accueil').count()).resolves.toBe(0);
    await page.evaluate((id) => sessionStorage.setItem('zorvel-session-uid', id), String(proprietaire.id));
    await recharger();
  });

  it('after an update, the owner’s welcome card leads to the updates screen', async () => {
    await page.evaluate(() => localStorage.setItem('zorvel-last-seen-app-version', '2.1.0'));
    await recharger();
    const carte = page.getByTestId('carte-version-installee');
    await carte.getByRole('button', { name: 'Lire le journal des mises à jour' }).click();
    await page.getByTestId('maj-version-actuelle').waitFor();
    await page.getByTestId('nav-accueil').first().click();
    await page.getByTestId('accueil').waitFor();
    await expect(page.getByTestId('carte-version-installee').count()).resolves.toBe(0);
    // The owner's window loads screens on first use only: a collaborator's warm-up never runs here.
    expect(demandes.filter((u) => /prechauffage|EcranModule|EcranFormation/.test(u))).toEqual([]);
  });

  it('empty database, owner: the samples button loads 15, 3 per module, then goes; the load is journaled', async () => {
    await expect(page.getByTestId('kpi-total-fiches').textContent()).resolves.toBe('0');
    await page.getByTestId('charger-exemples-accueil').dblclick();
    await expect.poll(() => page.getByTestId('kpi-total-fiches').textContent()).toBe('15');
    await expect(page.locator('.zorvel-quick-mod-btn .zorvel-badge.gris').allTextContents()).resolves.toEqual(['3', '3', '3', '3', '3']);
    await expect(page.getByTestId('charger-exemples-accueil').count()).resolves.toBe(0);
    const { intact, ordre } = await journal();
    expect(intact).toBe(true);
    expect(ordre.filter((e) => e.action === 'GENERATION_EXEMPLES').map((e) => [e.utilisateur, e.details])).toEqual([['awa', 'nb=15']]);
  });

  it('synthesis PDF: samples-only figures, the real record alone in its module’s figures, training rows nowhere', async () => {
    await ecrireLignes(page, MODULE_OPPORTUNITES.table, [
      fiche('reel', { ref_opportunite: 'OPP-REEL', montant_estime: 777000, statut: 'Affaire conclue' }),
      fiche('stage', { ref_opportunite: 'OPP-STAGE', montant_estime: 999000, est_formation: true }),
    ]);
    await recharger();
    await expect(page.getByTestId('kpi-total-fiches').textContent()).resolves.toBe('16');
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    const chemin = await enregistrerPdf();
    expect(chemin).toMatch(/[/\\]Documents[/\\]ZORVEL Farnolt Pro[/\\]Synthese-vln-portrait\.pdf$/);

    expect(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' })).toMatch(/Page size:\s+595\.2\d? x 841\.8\d? pts \(A4\)/);
    const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    const cotisations = EXEMPLES_MODULES.module1.reduce((s, e) => s + Number(e.cotisation_annuelle), 0);
    expect(texte).toContain(`Total cotisation annuelle : ${formaterMontant(cotisations)}`);
    expect(texte).toContain(`Total chiffre d'affaires estimé : ${formaterMontant(777000)} · Opportunités (Affaire conclue) : 1 · Total opportunités : 1`);
    expect(texte).not.toContain(formaterMontant(999000));
    expect(texte).toMatch(/Opportunités & Recommandations Opportunité d'affaires 4 /);
    expect(texte).toContain('SYN-VLN');
    expect(texte).toContain('16 dossier(s)');
    expect(execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' })).toMatch(/TOTAL GÉNÉRAL\s+16\s*$/m);
  });

  it('DRC chosen and saved: its currency and notes stored, MAJ_PARAMETRES with the name last, the chain intact', async () => {
    await ouvrirParametres();
    await page.getByTestId('param-nom-org').fill('Club de Kinshasa-Gombe');
    // Typing changes what the whole application shows at once, and leaving the screen keeps it.
    await page.getByTestId('nav-accueil').click();
    await expect(page.getByTestId('accueil').getByRole('heading', { level: 2 }).textContent()).resolves.toBe('Tableau de bord — Club de Kinshasa-Gombe');
    await ouvrirParametres();
    await expect(page.getByTestId('param-nom-org').inputValue()).resolves.toBe('Club de Kinshasa-Gombe');
    await page.getByLabel('Pays & devise').selectOption('CD');
    await page.getByTestId('btn-sauver-structure').click();
    await expect.poll(messageParametres).toBe(MESSAGE_ENREGISTRE);
    expect(await structureStockee()).toMatchObject({
      nomOrganisme: 'Club de Kinshasa-Gombe',
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
    const { intact, ordre } = await journal();
    expect(intact).toBe(true);
    expect(ordre.at(-1)).toMatchObject({ utilisateur: 'awa', action: 'MAJ_PARAMETRES', cible: 'structure', details: 'Club de Kinshasa-Gombe' });
  });

  it('a typed name, then a ticked box: the name is stored too', async () => {
    await page.getByTestId('param-nom-org').fill('Club tapé puis coché');
    await page.getByLabel('Apposer mon cachet').check();
    await expect.poll(async () => (await structureStockee())?.apposerCachet).toBe(true);
    expect(await structureStockee()).toMatchObject({ nomOrganisme: 'Club tapé puis coché' });
    await page.getByLabel('Apposer mon cachet').uncheck();
    await expect.poll(async () => (await structureStockee())?.apposerCachet).toBe(false);
  });

  it('images: a PNG twice in a row, a text file refused, a WebP stored as PNG', async () => {
    const png = { name: 'logo.png', mimeType: 'image/png', buffer: Buffer.from(PNG_1PX.split(',')[1], 'base64') };
    const entrees = async () => (await journal()).ordre.filter((e) => e.action === 'MAJ_PARAMETRES').length;
    const avant = await entrees();
    for (let fois = 1; fois <= 2; fois++) {
      await page.getByTestId('message-parametres').getByRole('button', { name: 'Fermer' }).click();
      await page.getByTestId('input-logoDataUrl').setInputFiles(png);
      await expect.poll(messageParametres).toBe(MESSAGE_VISUEL);
      await expect.poll(entrees).toBe(avant + fois);
    }
    expect(await structureStockee()).toMatchObject({ logoDataUrl: PNG_1PX, afficherLogo: true });

    await page.getByTestId('input-signatureDataUrl').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('pas une image') });
    await expect.poll(messageParametres).toBe(MESSAGE_IMAGE);
    await page.getByTestId('message-parametres').getByRole('button', { name: 'Fermer' }).click();
    await page.getByTestId('input-signatureDataUrl').setInputFiles({ name: 'signature.png', mimeType: 'image/png', buffer: Buffer.from('pas une image') });
    await expect.poll(messageParametres).toBe(MESSAGE_IMAGE);
    expect(await entrees()).toBe(avant + 2);
    expect((await structureStockee())?.signatureDataUrl).toBeUndefined();

    await page.getByTestId('input-cachetDataUrl').setInputFiles({ name: 'cachet.webp', mimeType: 'image/webp', buffer: await imageDessinee('image/webp', '#1d3f91') });
    await expect.poll(async () => String((await structureStockee())?.cachetDataUrl ?? '')).toMatch(/^data:image\/png;base64,iVBORw0KGgo/);
    expect((await structureStockee())?.apposerCachet).toBe(true);
    await expect(page.getByRole('img', { name: 'Aperçu cachet' }).getAttribute('src')).resolves.toMatch(/^data:image\/png;base64,/);
  });

  it('the signature reaches the PDF only while its box is ticked', async () => {
    await page.getByTestId('input-signatureDataUrl').setInputFiles({ name: 'signature.png', mimeType: 'image/png', buffer: await imageDessinee('image/png', '#000000') });
    await expect.poll(messageParametres).toBe(MESSAGE_VISUEL);
    // "Retour au manuscrit" leaves logo and signature and stamp images stored; only the logo stays on.
    await page.getByRole('button', { name: 'Retour au manuscrit' }).click();
    await expect.poll(async () => (await structureStockee())?.apposerCachet).toBe(false);

    let tour = 0;
    const imagesDuPdf = async () => {
      await page.getByTestId('nav-accueil').click();
      await page.getByTestId('btn-pdf-synthese-accueil').click();
      const chemin = await enregistrerPdf();
      await ouvrirParametres();
      // Kept for a look: the signature block at the foot of the page.
      execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', chemin, `e2e/captures/application-synthese-${++tour}`]);
      // One line per image under two heading lines; a PNG with transparency adds its mask ("smask").
      const lignes = execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' }).trim().split('\n').slice(2);
      return lignes.filter((l) => l.trim().split(/\s+/)[2] === 'image').length;
    };
    const logo = await imagesDuPdf();
    await page.getByLabel('Apposer ma signature').check();
    await expect.poll(async () => (await structureStockee())?.apposerSignature).toBe(true);
    expect(await imagesDuPdf()).toBe(logo + 1);
    await page.getByLabel('Apposer ma signature').uncheck();
    await expect.poll(async () => (await structureStockee())?.apposerSignature).toBe(false);
    expect(await imagesDuPdf()).toBe(logo);
  });

  it('the backup buttons: exported to Documents, then restored from that file; the settings come back with it', async () => {
    const PHRASE = 'phrase du club 2026';
    const nomSauvegarde = String((await structureStockee())?.nomOrganisme);
    await page.getByTestId('btn-exporter-sauvegarde').click();
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    await expect.poll(messageParametres, { timeout: 30_000 }).toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. Fichier enregistré dans : .+\.json$/);
    const chemin = /Fichier enregistré dans : (.+)$/.exec((await messageParametres()) ?? '')![1];

    await page.getByTestId('param-nom-org').fill('Nom changé après la sauvegarde');
    await page.getByTestId('btn-sauver-structure').click();
    await expect.poll(async () => (await structureStockee())?.nomOrganisme).toBe('Nom changé après la sauvegarde');

    await page.getByTestId('input-restaurer-sauvegarde').setInputFiles(chemin);
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    // The backup holds every row, the training one included.
    await expect.poll(messageParametres, { timeout: 30_000 }).toBe('Sauvegarde restaurée : 5 module(s), 17 fiche(s).');
    await expect(page.getByTestId('param-nom-org').inputValue()).resolves.toBe(nomSauvegarde);
    expect((await structureStockee())?.nomOrganisme).toBe(nomSauvegarde);
  });

  it.each([
    [390, 'dp', 40, 2, 'Rétablir (40 dp / 2 dp)'],
    [1280, 'px', 44, 8, 'Rétablir les valeurs par défaut'],
  ])('at %i px the sliders read "%s" and the reset gives %i / %i', async (largeur, unite, hauteur, ecart, libelleReset) => {
    await page.setViewportSize({ width: largeur, height: 844 });
    await page.getByTestId('slider-hauteur-champs').fill('52');
    await page.getByTestId('slider-espacement-libelle').fill('12');
    await expect.poll(() => page.locator('label[for="reg-hauteur"]').textContent()).toBe(`Hauteur (52 ${unite})`);
    await page.getByRole('button', { name: libelleReset }).click();
    await expect.poll(() => page.locator('label[for="reg-hauteur"]').textContent()).toBe(`Hauteur (${hauteur} ${unite})`);
    await expect(page.locator('label[for="reg-esp"]').textContent()).resolves.toBe(`Écart libellé (${ecart} ${unite})`);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--zorvel-field-height').trim())).toBe(`${hauteur}px`);
    await page.setViewportSize({ width: 1280, height: 900 });
  });

  it('captures at 390 and 1280 px, light and dark: home and each settings tab; nothing spills sideways', async () => {
    for (const theme of ['clair', 'sombre'] as const) {
      for (const largeur of [390, 1280]) {
        await page.setViewportSize({ width: 1280, height: 900 });
        await page.evaluate((t) => localStorage.setItem('zorvel-theme', t), theme);
        await recharger();
        await ouvrirParametres();
        await page.setViewportSize({ width: largeur, height: largeur < 640 ? 844 : 900 });
        for (const onglet of ['identite', 'visuels', 'orientation', 'affichage']) {
          await page.getByTestId(`param-tab-${onglet}`).click();
          await page.screenshot({ path: `e2e/captures/application-parametres-${onglet}-${largeur}-${theme}.png`, fullPage: true });
          expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `${onglet} ${largeur}`).toBe(true);
        }
        await page.setViewportSize({ width: 1280, height: 900 });
        await page.getByTestId('nav-accueil').click();
        await page.setViewportSize({ width: largeur, height: largeur < 640 ? 844 : 900 });
        await page.getByTestId('accueil').waitFor();
        await page.screenshot({ path: `e2e/captures/application-accueil-${largeur}-${theme}.png`, fullPage: true });
        expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
      }
    }
  });
});
