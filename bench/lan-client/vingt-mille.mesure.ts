// The owner's collaboration cycle at 20,000 records (5 tables of 4,000) in Chromium through the
// harness, its two-second timer running as in the application: how long a collaborator's change
// takes to be in the owner's database, what a cycle's push after a pull costs (from the cycle's last
// confirmation to the host's answer to the push: reading, building and sending the snapshot, the host
// laying it down), and the host's memory. Run by bench/lan-client.sh (private network namespace).
import { readFileSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { modulesMetier } from '../../web/modules/definitions';
import { connecter, requete } from '../../e2e/lan/collaborateur-node';
import { compte, ouvrirPosteProprietaire, type PosteProprietaire } from '../../e2e/lan/poste-proprietaire';
import { tablesCompletes } from './donnees';

const PAR_TABLE = 4000;
const CHANGEMENTS = 8;
const CIBLE_ARRIVEE_MS = 5000;
const CIBLE_PUBLICATION_MS = 1000;

let poste: PosteProprietaire;
let page: Page;

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const memoire = (pid: number | undefined) => {
  if (pid === undefined) return 'inconnue';
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const lire = (cle: string) => Number(new RegExp(`${cle}:\\s+(\\d+)`).exec(status)?.[1] ?? 0) / 1024;
  return `RSS ${lire('VmRSS').toFixed(0)} Mio (pic ${lire('VmHWM').toFixed(0)} Mio)`;
};

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [compte('proprio', 'patron', 'proprietaire'), compte('c-mesure', 'mesure', 'gestionnaire')],
    invitations: [],
    lignes: tablesCompletes(PAR_TABLE),
  });
  page = poste.page;
  // Every command the page sends to the harness, with its start and end.
  await page.evaluate(() => {
    const w = window as unknown as { appelsMesures: { nom: string; debut: number; fin: number }[] };
    w.appelsMesures = [];
    const avant = window.fetch.bind(window);
    window.fetch = async (entree, init) => {
      if (typeof init?.body !== 'string' || !String(entree).endsWith('/invoke')) return avant(entree, init);
      const debut = performance.now();
      const nom = /^\{"name":"([^"]*)"/.exec(init.body)?.[1] ?? '';
      try {
        const r = await avant(entree, init);
        await r.clone().arrayBuffer();
        return r;
      } finally {
        w.appelsMesures.push({ nom, debut, fin: performance.now() });
      }
    };
  });
}, 300_000);
afterAll(() => poste?.fermer());

it(`une modification de collaborateur arrive dans la base du propriétaire (5 × ${PAR_TABLE} fiches)`, async () => {
  const jeton = await connecter('mesure', 'pin-mesure');
  const table = modulesMetier[2].table;
  const arrivees: number[] = [];
  for (let i = 0; i < CHANGEMENTS; i++) {
    const id = `${table}-${String(i * 311).padStart(5, '0')}`;
    const valeur = `Modifiée par le collaborateur ${i}`;
    const t0 = Date.now();
    const r = await requete('POST', '/api/wifi/mutate', {
      jeton,
      corps: { type: 'upsert', table, op_uuid: `op-vingt-mille-${i}`, record: { id, observations: valeur } },
    });
    expect(r.statut).toBe(200);
    await expect
      .poll(() => page.evaluate((a) => window.lan.magasin.baseLocale.table(a.table).get(a.id), { table, id }), { timeout: 120_000, interval: 50 })
      .toMatchObject({ observations: valeur });
    arrivees.push(Date.now() - t0);
    // Changes arrive at any moment of the owner's cycle.
    await new Promise((r) => setTimeout(r, 700 + ((i * 613) % 1300)));
  }
  // Wait for the last cycle's push, then read every cycle's push after its pull.
  await new Promise((r) => setTimeout(r, 4000));
  const appels = await page.evaluate(() => (window as unknown as { appelsMesures: { nom: string; debut: number; fin: number }[] }).appelsMesures);
  const publications: number[] = [];
  const preparations: number[] = [];
  for (let i = 0; i < appels.length; i++) {
    if (appels[i].nom !== 'confirmer_mutations_wifi') continue;
    const suivant = appels[i + 1];
    if (suivant?.nom !== 'maj_snapshot_wifi') continue;
    publications.push(suivant.fin - appels[i].fin);
    preparations.push(suivant.debut - appels[i].fin);
  }
  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
  console.log(
    `[bench] modification d'un collaborateur dans la base du propriétaire, 5 × ${PAR_TABLE} fiches : médiane ${mediane(arrivees)} ms, max ${Math.max(...arrivees)} ms (${arrivees.join(', ')})`,
  );
  console.log(
    `[bench] publication après un tirage, 5 × ${PAR_TABLE} fiches : médiane ${mediane(publications).toFixed(0)} ms, max ${Math.max(...publications).toFixed(0)} ms (${publications.map((v) => v.toFixed(0)).join(', ')})`,
  );
  console.log(
    `[bench] dont lecture de la base et texte de l'instantané : médiane ${mediane(preparations).toFixed(0)} ms ; envoi et application par l'hôte : médiane ${mediane(publications.map((p, i) => p - preparations[i])).toFixed(0)} ms`,
  );
  console.log(`[bench] mémoire de l'hôte, 5 × ${PAR_TABLE} fiches : ${memoire(poste.pidHarnais)}`);
  expect(publications.length).toBeGreaterThan(0);
  expect(Math.max(...arrivees)).toBeLessThan(CIBLE_ARRIVEE_MS);
  expect(Math.max(...publications)).toBeLessThan(CIBLE_PUBLICATION_MS);
});
