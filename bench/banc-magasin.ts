// The store's benchmarks share one set-up: a Vite server and headless Chromium on the page that
// exposes the store as the shipped application runs it (window.magasin).
import { availableParallelism, loadavg } from 'node:os';
import { afterAll, beforeAll } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../e2e/outils/chromium';
import { demarrerViteDev, type ServeurDev } from '../e2e/outils/vite-dev';

/** Opens the page before the file's tests and closes everything after them; `page()` is the page. */
export function bancMagasin() {
  let serveur: ServeurDev | undefined;
  let nav: Navigateur | undefined;
  beforeAll(async () => {
    serveur = await demarrerViteDev();
    nav = await ouvrirChromium();
    await nav.page.goto(`${serveur.url}/bench/pages/magasin.html`);
    await nav.page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  });
  afterAll(async () => {
    await nav?.fermer();
    await serveur?.fermer();
  });
  return {
    page() {
      if (!nav) throw new Error('page du banc non ouverte');
      return nav.page;
    },
  };
}

/** The machine's load, printed beside the figures: they mean little on a busy machine. */
export function afficherCharge(): void {
  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
}
