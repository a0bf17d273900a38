// A collaborator's page as a phone's browser on the Wi-Fi gets it: served from the private address
// (plain http, so not a secure context), marked as the host marks its page, with /api/wifi
// forwarded to the LAN host so that the page reaches the host as its own origin.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { demarrerViteDev, type ServeurDev } from '../outils/vite-dev';
import { ADRESSE_PRIVEE } from './espace';

export const HOTE_LAN = `http://${ADRESSE_PRIVEE}:47820`;

export function servirPageCollaborateur(): Promise<ServeurDev> {
  return demarrerViteDev({ hote: ADRESSE_PRIVEE, proxy: { '/api/wifi': HOTE_LAN } });
}

/** Opens the join page afresh: no session, no stored host, no reconnection record. */
export async function ouvrirPageCollaborateur(page: Page, serveur: ServeurDev, requete = ''): Promise<void> {
  if (page.url().startsWith(serveur.url)) {
    await page.evaluate(() => {
      localStorage.clear();
      sessionStorage.clear();
    });
  }
  await page.goto(`${serveur.url}/e2e/pages/lan-rejoindre.html${requete}`);
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: 30_000 });
}

/**
 * When ZORVEL_CAPTURES names a folder, screenshots of the page at phone width (390) and at
 * `largeurBureau`, light and dark, as `<nom>-<width>-<theme>.png`; the page then goes back to light
 * at 1200 × 800.
 */
export async function capturerPage(page: Page, nom: string, largeurBureau: number, pleinePage: boolean): Promise<void> {
  const dossier = process.env.ZORVEL_CAPTURES;
  if (!dossier) return;
  await mkdir(dossier, { recursive: true });
  for (const [largeur, hauteur] of [
    [390, 844],
    [largeurBureau, 800],
  ]) {
    for (const theme of ['clair', 'sombre']) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
      await page.screenshot({ path: join(dossier, `${nom}-${largeur}-${theme}.png`), fullPage: pleinePage });
    }
  }
  await page.evaluate(() => (document.documentElement.dataset.theme = 'clair'));
  await page.setViewportSize({ width: 1200, height: 800 });
}

/** Logs in from the join screen's direct tab, as a user types an identifier and a PIN. */
export async function connecterSurPage(page: Page, identifiant: string, pin: string): Promise<void> {
  await page.getByTestId('onglet-connexion-directe').click({ timeout: 30_000 });
  await page.getByTestId('wifi-login-identifiant').fill(identifiant);
  await page.getByTestId('wifi-login-pin').fill(pin);
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
}
