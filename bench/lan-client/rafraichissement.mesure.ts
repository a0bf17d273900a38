// A collaborator's snapshot read in Chromium against the real host: 5 tables of 2,000 records with
// 50 queued operations laid on top, timed from the request to the working copy handed to the root
// (`tablesSnapshot`). Run by bench/lan-client.sh (private network namespace).
import { availableParallelism, loadavg } from 'node:os';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { modulesMetier } from '../../web/modules/definitions';
import type { MutationWifi } from '../../web/lan/file-hors-ligne';
import { ouvrirChromium, type Navigateur } from '../../e2e/outils/chromium';
import type { ServeurDev } from '../../e2e/outils/vite-dev';
import { hacher } from '../../e2e/lan/collaborateur-node';
import { connecterSurPage, servirPageCollaborateur } from '../../e2e/lan/page-collaborateur';
import { compte, ouvrirPosteProprietaire, type PosteProprietaire } from '../../e2e/lan/poste-proprietaire';
import { LIGNES, tablesCompletes } from './donnees';

const CIBLE_MS = 300;
const EN_ATTENTE = 50;
const MESURES = 9;

let poste: PosteProprietaire;
let vite: ServeurDev;
let nav: Navigateur;
let page: Page;

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const id = (t: string) => page.getByTestId(t);

/** 50 of the account's changes: edits of existing records spread over the modules, and new ones. */
function fileEnAttente(): MutationWifi[] {
  return Array.from({ length: EN_ATTENTE }, (_, i) => {
    const table = modulesMetier[i % modulesMetier.length].table;
    const ident = i % 2 === 0 ? `${table}-${String(i * 37).padStart(5, '0')}` : `nouvelle-${i}`;
    return {
      op_uuid: `00000000-0000-4000-8000-${String(900000 + i).padStart(12, '0')}`,
      type: 'upsert',
      table,
      record: { id: ident, version_enregistrement: 2, libelle_mesure: `Hors ligne ${i}` },
      base_version: 1,
      cree_le: '2026-03-07T09:05:01.042Z',
      auteur: 'mesure',
    };
  });
}

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [compte('proprio', 'patron', 'proprietaire'), compte('c-mesure', 'mesure', 'operateur', { pin_hash_hex: hacher('135790') })],
    invitations: [],
    lignes: tablesCompletes(),
  });
  vite = await servirPageCollaborateur();
  nav = await ouvrirChromium();
  page = nav.page;
  // The queue stays as it is: every replay meets the host "out of reach".
  await page.route('**/api/wifi/mutate', (route) => route.abort('internetdisconnected'));
  await page.goto(`${vite.url}/e2e/pages/lan-collaboration.html`);
  await connecterSurPage(page, 'mesure', '135790');
  await id('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
  await page.evaluate((file) => localStorage.setItem('zorvel-wifi-offline-queue', JSON.stringify(file)), fileEnAttente());
}, 180_000);
afterAll(async () => {
  await nav?.fermer();
  await vite?.fermer();
  await poste?.fermer();
});

it('lecture de l’instantané : 5 × 2 000 fiches et 50 opérations en attente', async () => {
  const mesurer = () =>
    page.evaluate(async () => {
      const t0 = performance.now();
      await window.collab.rafraichir();
      return performance.now() - t0;
    });
  await mesurer(); // warm-up: caches, JIT
  const temps: number[] = [];
  for (let i = 0; i < MESURES; i++) temps.push(await mesurer());

  // The same request and JSON reading alone: what the working copy adds is the difference.
  const requete = () =>
    page.evaluate(async () => {
      const jeton = sessionStorage.getItem('zorvel-wifi-secondary-token') ?? '';
      const t0 = performance.now();
      const r = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${jeton}` }, cache: 'no-store' });
      await r.json();
      return performance.now() - t0;
    });
  const seules: number[] = [];
  for (let i = 0; i < MESURES; i++) seules.push(await requete());

  // Every module's table, with the 25 new records of the queue on top of the host's.
  const tailles = await page.evaluate(() => window.collab.tailles());
  expect(Object.values(tailles).reduce((a, b) => a + b, 0)).toBe(modulesMetier.length * LIGNES + EN_ATTENTE / 2);

  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
  console.log(
    `[bench] lecture de l’instantané, 5 × ${LIGNES} fiches et ${EN_ATTENTE} opérations en attente : médiane ${mediane(temps).toFixed(0)} ms (${temps.map((v) => v.toFixed(0)).join(', ')})`,
  );
  console.log(`[bench] dont la requête et sa lecture JSON seules : médiane ${mediane(seules).toFixed(0)} ms (${seules.map((v) => v.toFixed(0)).join(', ')})`);
  expect(mediane(temps)).toBeLessThan(CIBLE_MS);
});
