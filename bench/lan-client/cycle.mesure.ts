// The owner's collaboration cycle in Chromium through the harness, with 5 tables of 2,000 records:
// an idle cycle (nothing pulled, nothing changed: one pull), a cycle after one change of the
// owner's (read the database, push the whole snapshot) and a cycle that writes 100 pulled upserts
// and pushes. Run by bench/lan-client.sh (private network namespace).
import { availableParallelism, loadavg } from 'node:os';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { modulesMetier } from '../../web/modules/definitions';
import { connecter, requete } from '../../e2e/lan/collaborateur-node';
import { compte, ouvrirPosteProprietaire, type PosteProprietaire } from '../../e2e/lan/poste-proprietaire';
import { LIGNES, tablesCompletes } from './donnees';

const CIBLE_REPOS_MS = 400;
const CIBLE_CENT_MS = 2000;
const MESURES = 7;

let poste: PosteProprietaire;
let page: Page;

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const cycle = () =>
  page.evaluate(async () => {
    const t0 = performance.now();
    await window.lan.cycle();
    return performance.now() - t0;
  });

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

it('un cycle au repos et un cycle qui écrit 100 modifications tirées', async () => {
  await cycle(); // warm-up: caches, JIT
  const repos: number[] = [];
  for (let i = 0; i < MESURES; i++) repos.push(await cycle());

  // One owner's edit between cycles: the cycle reads everything and pushes it.
  const publication: number[] = [];
  for (let i = 0; i < MESURES; i++) {
    await page.evaluate(
      (a) => window.lan.magasin.baseLocale.table(a.table).update(a.id, { modifie_le: new Date(Date.UTC(2026, 3, 1 + a.i)).toISOString() }),
      { table: modulesMetier[1].table, id: `${modulesMetier[1].table}-00042`, i },
    );
    publication.push(await cycle());
  }

  const jeton = await connecter('mesure', 'pin-mesure');
  const table = modulesMetier[0].table;
  const cent: number[] = [];
  for (let tour = 0; tour < 3; tour++) {
    for (let i = 0; i < 100; i++) {
      const r = await requete('POST', '/api/wifi/mutate', {
        jeton,
        corps: {
          type: 'upsert',
          table,
          op_uuid: `op-mesure-${tour}-${i}`,
          record: { id: `${table}-${String(i * 7).padStart(5, '0')}`, nom_entrepreneur: `Modifiée ${tour}-${i}` },
        },
      });
      expect(r.statut).toBe(200);
    }
    cent.push(await cycle());
    const modifiee = await page.evaluate(
      (a) => window.lan.magasin.baseLocale.table(a.table).get(a.id),
      { table, id: `${table}-00693` },
    );
    expect(modifiee).toMatchObject({ nom_entrepreneur: `Modifiée ${tour}-99` });
  }

  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
  console.log(`[bench] cycle au repos, 5 × ${LIGNES} fiches : médiane ${mediane(repos).toFixed(0)} ms (${repos.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`[bench] cycle après une modification du propriétaire (instantané complet poussé) : médiane ${mediane(publication).toFixed(0)} ms (${publication.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`[bench] cycle de 100 modifications tirées : médiane ${mediane(cent).toFixed(0)} ms (${cent.map((v) => v.toFixed(0)).join(', ')})`);
  expect(mediane(repos)).toBeLessThan(CIBLE_REPOS_MS);
  expect(mediane(cent)).toBeLessThan(CIBLE_CENT_MS);
});
