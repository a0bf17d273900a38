// A collaborator's log-in in Chromium on a plain-http page at a private address, where PBKDF2 runs
// without Web Crypto (on hash-wasm's SHA-256 WebAssembly): one hash alone (target: 0.5 s), an
// ordinary log-in (PIN and password, two hashes) and a first access with a password (four hashes),
// timed from the click to the application opening. Run by bench/lan-client.sh (private network
// namespace).
import { availableParallelism, loadavg } from 'node:os';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from '../../e2e/outils/chromium';
import type { ServeurDev } from '../../e2e/outils/vite-dev';
import { hacher } from '../../e2e/lan/collaborateur-node';
import { ouvrirPageCollaborateur, servirPageCollaborateur } from '../../e2e/lan/page-collaborateur';
import { compte, invitation, ouvrirPosteProprietaire, type PosteProprietaire } from '../../e2e/lan/poste-proprietaire';

const CIBLE_EMPREINTE_MS = 500;
const CIBLE_ORDINAIRE_MS = 4000;
const CIBLE_PREMIER_ACCES_MS = 12_000;
const TOURS = 3;

let poste: PosteProprietaire;
let vite: ServeurDev;
let nav: Navigateur;
let page: Page;

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const id = (t: string) => page.getByTestId(t);

const ouvrir = (requete = '') => ouvrirPageCollaborateur(page, vite, requete);

/** Clicks the log-in button and answers the time until the application opens. */
async function chronometrer(): Promise<number> {
  const debut = performance.now();
  await id('btn-connexion-collaborateur-wifi').click();
  await id('collaborateur-connecte').waitFor({ timeout: 60_000 });
  return performance.now() - debut;
}

beforeAll(async () => {
  const premiers = Array.from({ length: TOURS }, (_, i) =>
    compte(`c-p${i}`, `premier${i}`, 'operateur', { pin_hash_hex: hacher('135790'), mot_de_passe_hash_hex: hacher('Initial-42'), premier_acces: true }),
  );
  poste = await ouvrirPosteProprietaire({
    comptes: [
      compte('proprio', 'patron', 'proprietaire'),
      compte('c-ord', 'ordinaire', 'operateur', { pin_hash_hex: hacher('112233'), mot_de_passe_hash_hex: hacher('Secret-77') }),
      ...premiers,
    ],
    invitations: premiers.map((c, i) => invitation(`90000${i}`, c.id, c.nom_complet, false)),
  });
  vite = await servirPageCollaborateur();
  nav = await ouvrirChromium();
  page = nav.page;
  await ouvrir();
});
afterAll(async () => {
  await nav?.fermer();
  await vite?.fermer();
  await poste?.fermer();
});

it('connexion ordinaire et premier accès avec mot de passe, sans Web Crypto', async () => {
  expect(await page.evaluate(() => [window.isSecureContext, typeof crypto.subtle])).toEqual([false, 'undefined']);
  // For scale: one hash alone on this page's thread (a text, so that the test runner leaves the
  // dev server's module address alone).
  // The median of three, after one that loads the code.
  const unHash = (await page.evaluate(`(async () => {
    const { hacherPbkdf2 } = await import('/web/team/hachage-pin.ts');
    await hacherPbkdf2('123456', '00112233445566778899aabbccddeeff', 1);
    const durees = [];
    for (let i = 0; i < 3; i++) {
      const t0 = performance.now();
      await hacherPbkdf2('123456', '00112233445566778899aabbccddeeff');
      durees.push(performance.now() - t0);
    }
    return durees.sort((a, b) => a - b)[1];
  })()`)) as number;

  const ordinaire: number[] = [];
  for (let i = 0; i < TOURS; i++) {
    await ouvrir();
    await id('onglet-connexion-directe').click();
    await id('wifi-login-identifiant').fill('ordinaire');
    await id('wifi-login-mdp').fill('Secret-77');
    await id('wifi-login-pin').fill('112233');
    ordinaire.push(await chronometrer());
  }

  const premier: number[] = [];
  for (let i = 0; i < TOURS; i++) {
    await ouvrir(`?invite=90000${i}`);
    await id('btn-verifier-invitation-wifi').click();
    await id('bloc-personnalisation-premier-acces').waitFor();
    await id('wifi-login-mdp').fill('Initial-42');
    await id('wifi-login-pin').fill('135790');
    await id('wifi-new-mdp').fill('Perso-2027');
    await id('wifi-new-mdp-confirm').fill('Perso-2027');
    await id('wifi-new-pin').fill('246802');
    await id('wifi-new-pin-confirm').fill('246802');
    premier.push(await chronometrer());
  }

  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
  console.log(`[bench] une empreinte PBKDF2 seule (600 000 itérations, sans Web Crypto) : ${unHash.toFixed(0)} ms`);
  console.log(`[bench] connexion ordinaire (2 empreintes) : médiane ${mediane(ordinaire).toFixed(0)} ms (${ordinaire.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`[bench] premier accès avec mot de passe (4 empreintes) : médiane ${mediane(premier).toFixed(0)} ms (${premier.map((v) => v.toFixed(0)).join(', ')})`);
  expect(unHash).toBeLessThanOrEqual(CIBLE_EMPREINTE_MS);
  expect(mediane(ordinaire)).toBeLessThan(CIBLE_ORDINAIRE_MS);
  expect(mediane(premier)).toBeLessThan(CIBLE_PREMIER_ACCES_MS);
});
