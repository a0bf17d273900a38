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
  await expect.poll(() => nav.page.getByTestId('racine-application').textContent(), { timeout: 20_000 }).toBe('ZORVEL Farnolt Pro');
});
