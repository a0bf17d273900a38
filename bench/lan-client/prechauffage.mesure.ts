// A collaborator's page as the real LAN host serves it (the built front end), over 5 tables of 2,000
// records: what the page downloads after the log-in (the code of every screen it may need, and the
// host's data) and the time from the log-in's click until it can work without the host; then the
// same after a reload, when the browser's cache holds the hashed files. Figures, no target. Run by
// bench/lan-client.sh (private network namespace).
import { availableParallelism, loadavg } from 'node:os';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { CDPSession, Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from '../../e2e/outils/chromium';
import { hacher } from '../../e2e/lan/collaborateur-node';
import { connecterSurPage, HOTE_LAN } from '../../e2e/lan/page-collaborateur';
import { compte, ouvrirPosteProprietaire, type PosteProprietaire } from '../../e2e/lan/poste-proprietaire';
import { LIGNES, tablesCompletes } from './donnees';

const MARQUE_PRET = 'zorvel-collaborateur-hors-ligne-pret';
const MARQUE_PDF = 'zorvel-collaborateur-pdf-pret';

let poste: PosteProprietaire;
let nav: Navigateur;
let page: Page;
let cdp: CDPSession;

/** Bytes received on the wire since the last reset: the host's data apart from the rest. */
const recus = { donnees: 0, code: 0, requetes: 0 };
const urls = new Map<string, string>();

const ko = (octets: number) => `${(octets / 1024).toFixed(0)} Ko`;

async function attendreMarque(marque: string, depuis: number): Promise<number> {
  await expect.poll(() => page.evaluate((m) => performance.getEntriesByName(m).length, marque), { timeout: 120_000, interval: 50 }).toBe(1);
  return performance.now() - depuis;
}

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [compte('proprio', 'patron', 'proprietaire'), compte('c-ord', 'ordinaire', 'operateur', { pin_hash_hex: hacher('112233') })],
    invitations: [],
    lignes: tablesCompletes(),
  });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 800 });
  page = nav.page;
  cdp = await nav.contexte.newCDPSession(page);
  await cdp.send('Network.enable');
  cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
  cdp.on('Network.loadingFinished', (e) => {
    const url = urls.get(e.requestId) ?? '';
    recus.requetes++;
    if (new URL(url, HOTE_LAN).pathname.startsWith('/api/')) recus.donnees += e.encodedDataLength;
    else recus.code += e.encodedDataLength;
  });
});
afterAll(async () => {
  await nav?.fermer();
  await poste?.fermer();
});

it('téléchargé après la connexion et délai avant de pouvoir travailler sans l’hôte', async () => {
  await page.goto(`${HOTE_LAN}/`);
  await page.getByTestId('onglet-connexion-directe').waitFor({ timeout: 30_000 });
  Object.assign(recus, { donnees: 0, code: 0, requetes: 0 });
  const debut = performance.now();
  await connecterSurPage(page, 'ordinaire', '112233');
  const pret = await attendreMarque(MARQUE_PRET, debut);
  const apresPret = { ...recus };
  const pdf = await attendreMarque(MARQUE_PDF, debut);
  const premier = { ...recus };

  // A reload while the host answers: the page and the data again, the hashed files from the cache.
  Object.assign(recus, { donnees: 0, code: 0, requetes: 0 });
  const debutRechargement = performance.now();
  await page.reload();
  const pretRechargement = await attendreMarque(MARQUE_PRET, debutRechargement);
  await attendreMarque(MARQUE_PDF, debutRechargement);
  const second = { ...recus };

  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0]!.toFixed(1)} sur ${availableParallelism()} cœurs`);
  console.log(
    `[bench] collaborateur, ${LIGNES} fiches par module : prêt hors ligne ${pret.toFixed(0)} ms après le clic de connexion ` +
      `(code ${ko(apresPret.code)}, données ${ko(apresPret.donnees)}), bibliothèque PDF comprise ${pdf.toFixed(0)} ms ` +
      `(code ${ko(premier.code)} en ${premier.requetes} réponses, données ${ko(premier.donnees)})`,
  );
  console.log(
    `[bench] après un rechargement : prêt hors ligne ${pretRechargement.toFixed(0)} ms, ` +
      `code ${ko(second.code)} (fichiers à empreinte servis par le cache), données ${ko(second.donnees)}`,
  );
  // The hashed files come from the cache: far less code than the first time.
  expect(second.code).toBeLessThan(premier.code / 4);
});
