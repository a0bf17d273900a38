// A queue stored by an older version of the collaborator's page (its changes carry no sequence
// number), sent by the page the real LAN host serves: 1,200 changes of about 3 kB, timed from the
// moment they are in the page's storage (the next beat of its cycle sends them) to the empty queue,
// while the owner's cycle pulls them. Target: under 30 s. Run by bench/lan-client.sh (private
// network namespace).
import { availableParallelism, loadavg } from 'node:os';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { MODULE_RENCONTRES } from '../../web/modules/definitions';
import { ouvrirChromium, type Navigateur } from '../../e2e/outils/chromium';
import { hacher } from '../../e2e/lan/collaborateur-node';
import { connecterSurPage, HOTE_LAN } from '../../e2e/lan/page-collaborateur';
import { compte, ouvrirPosteProprietaire, type PosteProprietaire } from '../../e2e/lan/poste-proprietaire';
import { lignes } from './donnees';

const CIBLE_MS = 30_000;
const CHANGEMENTS = 1200;
const T = MODULE_RENCONTRES.table;

let poste: PosteProprietaire;
let nav: Navigateur;
let page: Page;

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [compte('proprio', 'patron', 'proprietaire'), compte('c-mesure', 'mesure', 'gestionnaire', { pin_hash_hex: hacher('135790') })],
    invitations: [],
    lignes: { [T]: lignes(MODULE_RENCONTRES).slice(0, 200) },
  });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 800 });
  page = nav.page;
  await page.goto(`${HOTE_LAN}/`);
  await connecterSurPage(page, 'mesure', '135790');
  await page.getByTestId('statut-wifi-secondaire').filter({ hasText: /^Connecté$/ }).waitFor({ timeout: 60_000 });
}, 180_000);
afterAll(async () => {
  await nav?.fermer();
  await poste?.fermer();
});

it('file d’une page d’avant (sans numéros) : 1 200 modifications envoyées', async () => {
  const enAttente = () =>
    page.evaluate(() => {
      const brute = JSON.parse(localStorage.getItem('zorvel-wifi-offline-queue') ?? '[]') as { seq?: unknown }[];
      const traitee = Number(localStorage.getItem('zorvel-wifi-file-traitee') ?? 0);
      return brute.filter((o) => typeof o.seq !== 'number' || o.seq > traitee).length;
    });
  const debut = await page.evaluate(
    ({ n, t }) => {
      const texte = 'Compte rendu de la rencontre, besoins en trésorerie et mises en relation. '.repeat(40);
      const file = Array.from({ length: n }, (_, i) => {
        const op = `00000000-0000-4000-9000-${String(i).padStart(12, '0')}`;
        return {
          op_uuid: op,
          type: 'upsert',
          table: t,
          record: { id: `ancienne-${i}`, code_rencontre: `ANC-${i}`, titre_rencontre: `Gardée hors ligne ${i}`, compte_rendu: texte, op_uuid: op },
          base_op: null,
          base_version: 0,
          cree_le: '2026-03-07T09:05:01.042Z',
          auteur: 'mesure',
        };
      });
      localStorage.setItem('zorvel-wifi-offline-queue', JSON.stringify(file));
      return performance.now();
    },
    { n: CHANGEMENTS, t: T },
  );
  await expect.poll(enAttente, { timeout: 300_000, interval: 200 }).toBe(0);
  const duree = (await page.evaluate(() => performance.now())) - debut;
  const chezLePatron = () =>
    poste.page.evaluate((t) => window.lan.magasin.baseLocale.table(t).where('id').startsWith('ancienne-').count(), T);
  await expect.poll(chezLePatron, { timeout: 120_000 }).toBe(CHANGEMENTS);

  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0]!.toFixed(1)} sur ${availableParallelism()} cœurs`);
  console.log(
    `[bench] file d’une page d’avant, ${CHANGEMENTS} modifications de 3 ko sans numéro : envoyées en ${(duree / 1000).toFixed(1)} s ` +
      `(${((CHANGEMENTS * 1000) / duree).toFixed(0)} par seconde, cible < ${CIBLE_MS / 1000} s)`,
  );
  expect(duree).toBeLessThan(CIBLE_MS);
});
