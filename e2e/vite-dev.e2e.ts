import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let nav: Navigateur;
beforeAll(async () => {
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium();
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

it('une page de test monte un composant depuis les sources', async () => {
  await nav.page.goto(`${serveur.url}/e2e/pages/racine.html`);
  // A fresh profile: the root shows the first-run gate under its header.
  await nav.page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  expect(await nav.page.locator('[data-testid="entete-garde"] h1').textContent()).toBe('ZORVEL Farnolt Pro');
});
