// The Équipe screen in the whole application, in a plain browser (no native back-end): the switch
// only explains, an invitation links to the page's own origin and its QR Code reads back, the message
// and the invitation outlive a visit to another screen, the access report comes out of the A4 viewer
// as a PDF with one row per account, and the screen at phone and desktop widths, light and dark.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';
import { allerEquipe, ouvrirApplicationEquipe, type CompteSeme } from './outils/application-equipe';

const DOSSIER_CAPTURES = 'e2e/captures';
let serveur: ServeurDev;
let nav: Navigateur;
let page: Page;
let dossier: string;

const COMPTES: CompteSeme[] = [
  { id: '0-chef', identifiant: 'chef', nom_complet: 'Jean Mabiala', role: 'proprietaire' },
  { id: '1-zoe', identifiant: 'zoe', nom_complet: 'Zoé Nkounkou', role: 'lecteur', actif: false, premier_acces: false },
];

function outil(programme: string, args: string[]): string {
  const r = spawnSync(programme, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${programme} ${args.join(' ')} : ${r.stderr}`);
  return r.stdout;
}

const message = () => page.getByTestId('message-equipe').textContent();

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-equipe-'));
  mkdirSync(DOSSIER_CAPTURES, { recursive: true });
  [serveur, nav] = await Promise.all([demarrerViteDev(), ouvrirChromium({ largeur: 1280, hauteur: 900 })]);
  page = nav.page;
  await ouvrirApplicationEquipe(page, serveur.url, COMPTES, '0-chef');
  await allerEquipe(page);
}, 90_000);
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
  if (dossier) rmSync(dossier, { recursive: true, force: true });
});

describe('sans hôte natif', () => {
  it('le bouton de partage explique seulement ; l’invitation pointe sur l’origine de la page et son QR Code se relit', async () => {
    await page.getByTestId('btn-toggle-wifi').click();
    expect(await message()).toBe(
      "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.",
    );
    expect(await page.getByTestId('badge-serveur-wifi').textContent()).toBe('Partage arrêté');

    await page.getByTestId('collab-nom').fill('Awa Mbemba');
    await page.getByTestId('btn-creer-collab').click();
    await page.getByTestId('bloc-invitation').waitFor({ timeout: 30_000 });
    const code = (await page.getByTestId('code-invitation-genere').textContent()) ?? '';
    await expect.poll(message, { timeout: 30_000 }).toBe(`Invitation prête pour Awa Mbemba : code ${code} (valable 15 minutes). Dès qu'il le saisit, appuyez sur Accepter.`);
    const lien = `${serveur.url}/rejoindre-equipe?invite=${code}&express=1`;
    const stockee = await page.evaluate(async () => (await window.equipe.magasin.baseLocale.meta.get('invitations_equipe'))?.valeur);
    expect(stockee).toEqual([expect.objectContaining({ code, lien_local: lien, identifiant: 'awa_mbemba', express: true })]);
    expect(await page.getByTestId('table-comptes-equipe').getByText('awa_mbemba', { exact: true }).count()).toBe(1);

    const qr = page.getByTestId('qr-invitation-wifi');
    expect(await qr.boundingBox()).toMatchObject({ width: 176, height: 176 });
    const image = join(dossier, 'qr.png');
    await qr.screenshot({ path: image });
    expect(outil('zbarimg', ['--raw', '-q', image]).trim()).toBe(lien);
  });

  it('le message et l’invitation restent après un passage par l’accueil ; un code lu est validé une fois', async () => {
    const avant = await message();
    const code = (await page.getByTestId('code-invitation-genere').textContent()) ?? '';
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('ecran-equipe').waitFor({ state: 'detached' });
    await allerEquipe(page);
    expect(await message()).toBe(avant);
    expect(await page.getByTestId('code-invitation-genere').textContent()).toBe(code);

    await page.getByTestId('input-rejoindre-code').fill(` ${code}x`);
    expect(await page.getByTestId('input-rejoindre-code').inputValue()).toBe(code);
    await page.getByTestId('input-rejoindre-code').press('Enter');
    await expect.poll(message, { timeout: 30_000 }).toBe(
      `Invitation ${code} vérifiée et validée pour Awa Mbemba (awa_mbemba). Ce collaborateur peut se connecter.`,
    );
    expect(await page.getByTestId('input-rejoindre-code').inputValue()).toBe('');
    await page.getByTestId('input-rejoindre-code').fill(code);
    await page.getByTestId('btn-valider-code').click();
    await expect.poll(message, { timeout: 30_000 }).toBe('Cette invitation a déjà été utilisée.');
  });

  it('le rapport des accès : le visualiseur A4, un PDF téléchargé, une ligne par compte', async () => {
    await page.getByTestId('btn-pdf-equipe').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    const [telechargement] = await Promise.all([
      page.waitForEvent('download', { timeout: 60_000 }),
      page.getByTestId('apercu-telecharger-pdf').click(),
    ]);
    expect(telechargement.suggestedFilename()).toBe('Equipe-WiFi-vln-portrait.pdf');
    const pdf = join(dossier, 'rapport.pdf');
    await telechargement.saveAs(pdf);
    const texte = outil('pdftotext', ['-layout', pdf, '-']);
    expect(texte).toContain("ÉTAT DES ACCÈS D'ÉQUIPE & PARTAGE WI-FI LOCAL");
    expect(texte).toContain('Serveur Wi-Fi local arrêté');
    const lignes = texte.split('\n');
    for (const [identifiant, attendu] of [
      ['chef', /chef\s+Jean Mabiala\s+Propriétaire\s+—\s+Actif/],
      ['awa_mbemba', /awa_mbemba\s+Awa Mbemba\s+Opérateur\s+Personnalisé\s+Actif/],
      ['zoe', /zoe\s+Zoé Nkounkou\s+Lecteur\s+Personnalisé\s+Révoqué/],
    ] as const) {
      expect(lignes.filter((l) => new RegExp(`^\\s*${identifiant}\\s`).test(l)), identifiant).toHaveLength(1);
      expect(texte).toMatch(attendu);
    }
    await page.getByTestId('fermer-apercu').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
  });

  it('le paquet de synchronisation : téléchargé sous son nom, indenté, relu, et le message de l’écran', async () => {
    const [telechargement] = await Promise.all([
      page.waitForEvent('download', { timeout: 30_000 }),
      page.getByTestId('btn-exporter-paquet-sync').click(),
    ]);
    expect(telechargement.suggestedFilename()).toMatch(/^sync-vln-\d{13}\.json$/);
    const chemin = join(dossier, 'paquet.json');
    await telechargement.saveAs(chemin);
    const texte = readFileSync(chemin, 'utf8');
    const paquet = JSON.parse(texte);
    expect(texte).toBe(JSON.stringify(paquet, null, 2));
    expect(Object.keys(paquet)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones']);
    await expect.poll(message, { timeout: 30_000 }).toMatch(/^Paquet de synchronisation exporté \(incluant \d+ suppression\(s\)\)\. \S/);
  });
});

describe('captures', () => {
  it.each([
    [390, 'clair'],
    [390, 'sombre'],
    [1280, 'clair'],
    [1280, 'sombre'],
  ] as const)('%i px, thème %s : rien ne déborde', async (largeur, theme) => {
    await page.setViewportSize({ width: largeur, height: 900 });
    await page.evaluate((t) => localStorage.setItem('zorvel-theme', t), theme);
    await page.reload();
    await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
    await allerEquipe(page);
    await page.getByTestId('collab-nom').fill('Awa Mbemba');
    await page.getByText('Options facultatives (WhatsApp ou identifiants initiaux personnalisés)').click();
    await page.getByTestId('btn-creer-collab').click();
    await page.getByTestId('bloc-invitation').waitFor({ timeout: 30_000 });
    const debordement = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    expect(debordement).toBeLessThanOrEqual(0);
    const colonnes = await page.getByTestId('bloc-invitation').evaluate((b) => getComputedStyle(b).gridTemplateColumns.split(' ').length);
    expect(colonnes).toBe(largeur < 640 ? 1 : 2);
    await page.screenshot({ path: `${DOSSIER_CAPTURES}/equipe-${largeur}-${theme}.png`, fullPage: true });
  });
});
