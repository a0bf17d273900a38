import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { DOSSIER_DIST, servirDist, type ServeurStatique } from './outils/serveur-statique';
import editeur from '../config/editeur.json';

let serveur: ServeurStatique;
let nav: Navigateur;

beforeAll(async () => {
  serveur = await servirDist();
  nav = await ouvrirChromium();
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

describe('la page construite', () => {
  it('porte son identité avant tout script', () => {
    const html = readFileSync(`${DOSSIER_DIST}/index.html`, 'utf8');
    expect(html).toMatch(/<html lang="fr" data-theme="clair">/);
    expect(html).toContain('<title>ZORVEL Farnolt Pro — Application hors ligne ZORVEL</title>');
    expect(html).toMatch(/<script type="module" crossorigin src="\.\/assets\/index-[\w-]+\.js"><\/script>/);
    expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\.\/assets\/index-[\w-]+\.css">/);
    // The root holds the start-up sign until the application replaces it: the first paint is
    // never a blank window, even before the script has loaded.
    expect(html).toMatch(/<body>\s*(<!--[^>]*-->\s*)?<div id="root">\s*<div class="zorvel-demarrage" data-testid="demarrage-page" role="status">/);
    expect(html).toContain('Chargement de ZORVEL Farnolt Pro...');
  });

  it('rend la racine sous sa politique de sécurité : un appareil neuf montre le premier démarrage', async () => {
    const { page } = nav;
    const erreurs: string[] = [];
    page.on('pageerror', (e) => erreurs.push(e.message));
    page.on('console', (m) => {
      // Chromium does not read the page's inline empty manifest ("{}" as a data URL); the desktop
      // web view never asks for it.
      if (m.type() === 'error' && !m.text().startsWith('Manifest:')) erreurs.push(m.text());
    });
    await page.goto(`${serveur.url}/`);
    await page.getByTestId('porte-assistant').waitFor();
    expect(await page.locator('[data-testid="entete-garde"] h1').textContent()).toBe('ZORVEL Farnolt Pro');
    expect(await page.getByTestId('logo-app-hdr').getAttribute('alt')).toBe('Logo HDR ZORVEL Farnolt Pro');
    // The maker's logo is a file of the build, loaded under the page's policy (img-src 'self').
    await expect
      .poll(() => page.locator('.zorvel-header-pill img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth))
      .toBe(292);
    expect(erreurs).toEqual([]);
    // The page's own title, until the application names the screen it shows.
    expect(await (await page.request.get(`${serveur.url}/`)).text()).toContain('<title>ZORVEL Farnolt Pro — Application hors ligne ZORVEL</title>');
    expect(await page.title()).toBe('Première configuration — ZORVEL Farnolt Pro');
    expect(await page.getAttribute('html', 'lang')).toBe('fr');
    expect(await page.getAttribute('html', 'data-theme')).toBe('clair');
    expect(await page.getAttribute('meta[name="description"]', 'content')).toMatch(
      /^Animateur d'un club ou d'un réseau d'entrepreneurs locaux.*caisse de solidarité entrepreneuriale\.$/,
    );
    const h = editeur.hoteEditeur;
    expect(await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content')).toBe(
      "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; " +
        // WebAssembly named for what it is: a collaborator's page hashes PINs with it.
        "script-src 'self' 'unsafe-inline' 'unsafe-eval' 'wasm-unsafe-eval' data: blob:; " +
        "img-src 'self' data: blob:; font-src 'self' data:; " +
        `connect-src 'self' https://${h} https://www.${h} http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* ws://localhost:* ` +
        'ipc: http://ipc.localhost https://ipc.localhost http://zorvel.localhost https://zorvel.localhost http://*:47820;',
    );
  });
});
