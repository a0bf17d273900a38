// The owner's collaboration cycle in Chromium through the harness, on 5 tables of 2,000 records: one
// cycle that takes 4,000 changes of 3 kB waiting on the host, writes them a batch per transaction
// (rows, tombstones, journal entries), confirms each batch and pushes the snapshot. Run by
// bench/lan-client.sh (private network namespace).
import { availableParallelism, loadavg } from 'node:os';
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { modulesMetier } from '../../web/modules/definitions';
import { connecter, requete } from '../../e2e/lan/collaborateur-node';
import { compte, ouvrirPosteProprietaire, type PosteProprietaire } from '../../e2e/lan/poste-proprietaire';
import { LIGNES, tablesCompletes } from './donnees';

const CHANGEMENTS = 4000;
const CIBLE_MS = 10_000;

let poste: PosteProprietaire;
let page: Page;

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [compte('proprio', 'patron', 'proprietaire'), compte('c-mesure', 'mesure', 'gestionnaire')],
    invitations: [],
    lignes: tablesCompletes(),
  });
  page = poste.page;
  await page.evaluate(() => window.lan.suspendre(true));
});
afterAll(() => poste?.fermer());

it(`un cycle qui tire et écrit ${CHANGEMENTS} modifications de 3 ko`, async () => {
  const jeton = await connecter('mesure', 'pin-mesure');
  const table = modulesMetier[0].table;
  const notes = 'Compte rendu de la réunion, besoins en trésorerie, mises en relation et suites à donner. '.repeat(34);
  let suivant = 0;
  const envoyer = async () => {
    for (let i = suivant++; i < CHANGEMENTS; i = suivant++) {
      // Half edit the owner's records, half create new ones.
      const id = i % 2 === 0 ? `${table}-${String(i / 2).padStart(5, '0')}` : `nouvelle-${i}`;
      const r = await requete('POST', '/api/wifi/mutate', { jeton, corps: { type: 'upsert', table, op_uuid: randomUUID(), record: { id, nom_entrepreneur: `Tirée ${i}`, notes_membre: notes } } });
      expect(r.statut).toBe(200);
    }
  };
  await Promise.all(Array.from({ length: 12 }, envoyer));

  const ms = await page.evaluate(async () => {
    const t0 = performance.now();
    await window.lan.cycle();
    return performance.now() - t0;
  });
  const ecrits = await page.evaluate(
    (t) => Promise.all([window.lan.magasin.baseLocale.table(t).count(), window.lan.magasin.baseLocale.journal.count()]),
    table,
  );
  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
  console.log(`[bench] cycle qui tire ${CHANGEMENTS} modifications de ${notes.length} o (5 × ${LIGNES} fiches) : ${ms.toFixed(0)} ms, ${Math.round((CHANGEMENTS * 1000) / ms)}/s`);
  expect(ecrits).toEqual([LIGNES + CHANGEMENTS / 2, CHANGEMENTS]);
  expect(ms).toBeLessThan(CIBLE_MS);
});
