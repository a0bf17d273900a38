// The journal screen over a 10,000-entry journal in headless Chromium, from a production build of
// its bench page: opening the screen until its 80 rows show, and verifying the chain from the button.
// Run: npx vitest run --config bench/vitest.bench.config.ts bench/ecran-journal.bench.ts
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { moduleSha256Wasm } from '../vite.config';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../e2e/outils/chromium';
import { servirDist, type ServeurStatique } from '../e2e/outils/serveur-statique';
import { afficherCharge } from './banc-magasin';

const RACINE = fileURLToPath(new URL('..', import.meta.url));
// Built outside the repository, so no linter or packer ever reads it.
const SORTIE = mkdtempSync(join(tmpdir(), 'zorvel-banc-ecran-journal-'));
const ENTREES = 10_000;
const ESSAIS = 5;
const CIBLE_OUVERTURE_MS = 300;
const CIBLE_VERIFICATION_MS = 2000;

const mediane = (l: number[]) => [...l].sort((a, b) => a - b)[Math.floor(l.length / 2)];

let serveur: ServeurStatique;
let nav: Navigateur;
beforeAll(async () => {
  await build({
    configFile: false,
    root: RACINE,
    base: './',
    logLevel: 'warn',
    esbuild: { jsx: 'automatic' },
    plugins: [moduleSha256Wasm()],
    build: { outDir: SORTIE, emptyOutDir: true, rollupOptions: { input: join(RACINE, 'bench/pages/ecran-journal.html') } },
  });
  serveur = await servirDist({}, SORTIE);
  nav = await ouvrirChromium();
  afficherCharge();
}, 120_000);
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
  rmSync(SORTIE, { recursive: true, force: true });
});

it(`opens the journal screen over ${ENTREES} entries and verifies them from the button`, async () => {
  await nav.page.goto(`${serveur.url}/bench/pages/ecran-journal.html`);
  await nav.page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  await nav.page.evaluate((n) => window.bancJournal.remplir(n), ENTREES);
  const r = await nav.page.evaluate((n) => window.bancJournal.mesurer(n), ESSAIS);
  const ms = (l: number[]) => `${l.map((x) => x.toFixed(0)).join(' / ')} ms (médiane ${mediane(l).toFixed(0)})`;
  console.log(`[bench] écran journal, ${ENTREES} entrées : 80 lignes affichées en ${ms(r.ouvertures)} ; vérification ${ms(r.verifications)}`);
  expect(r.resultat).toBe(`Chaîne SHA-256 intacte (${ENTREES} entrées).`);
  // The median of five: one run slowed by another process on the machine does not decide.
  expect(mediane(r.ouvertures)).toBeLessThan(CIBLE_OUVERTURE_MS);
  expect(mediane(r.verifications)).toBeLessThan(CIBLE_VERIFICATION_MS);
});
