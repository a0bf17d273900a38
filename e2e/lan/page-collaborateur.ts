// A collaborator's page as a phone's browser on the Wi-Fi gets it: served from the private address
// (plain http, so not a secure context), marked as the host marks its page, with /api/wifi
// forwarded to the LAN host so that the page reaches the host as its own origin.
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
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: 20_000 });
}
