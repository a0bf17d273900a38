// A4 documents in headless Chromium, from a production build of the test pages: the first load of
// the PDF library (its two chunks), a landscape list PDF of 2,000 rows × 9 columns, the A4 viewer on
// the same list (opening and page changes), and the gzip size of the application's main chunk (the
// library must stay out of it).
// Run: npx vitest run --config bench/vitest.bench.config.ts bench/documents.bench.ts
import { availableParallelism, loadavg } from 'node:os';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../e2e/outils/chromium';
import { DOSSIER_DIST, servirDist, type ServeurStatique } from '../e2e/outils/serveur-statique';
import { construirePagesEssai } from './construction';

const LIGNES = 2000;
const CIBLE_LISTE_MS = 8000;
const CIBLE_CHARGEMENT_MS = 1500;
const CIBLE_GZIP_KO = 100;
const CIBLE_OUVERTURE_VISUALISEUR_MS = 300;
const CIBLE_CHANGEMENT_PAGE_MS = 100;

let sortie: string | undefined;
let serveur: ServeurStatique;
let nav: Navigateur;
beforeAll(async () => {
  sortie = await construirePagesEssai(
    { documents: 'e2e/pages/documents.html', visualiseur: 'bench/pages/visualiseur.html' },
    'zorvel-banc-documents-',
  );
  serveur = await servirDist({}, sortie);
  nav = await ouvrirChromium();
  console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
}, 120_000);
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
  if (sortie) rmSync(sortie, { recursive: true, force: true });
});

it('first load of the PDF library, then a 2,000-row landscape list', async () => {
  await nav.page.goto(`${serveur.url}/e2e/pages/documents.html`);
  await nav.page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  const r = await nav.page.evaluate(async (n) => {
    const d = window.documents;
    let t0 = performance.now();
    await d.pdf.chargerPdfmake();
    const chargementMs = performance.now() - t0;
    const doc = d.essais.documentListe(n, 'landscape', 9);
    const mesures: number[] = [];
    let taille = 0;
    for (let essai = 0; essai < 2; essai++) {
      t0 = performance.now();
      const { base64 } = await d.pdf.produirePdfBase64(doc);
      mesures.push(performance.now() - t0);
      taille = base64.length;
    }
    const reseau = performance
      .getEntriesByType('resource')
      .filter((e) => /pdfmake|vfs_fonts/.test(e.name))
      .map((e) => `${e.name.split('/').pop()} ${(e as PerformanceResourceTiming).duration.toFixed(0)} ms`);
    return { chargementMs, mesures, taille, reseau };
  }, LIGNES);
  console.log(`[bench] dont transfert : ${r.reseau.join(', ')}`);
  console.log(`[bench] premier chargement de pdfmake et de ses polices : ${r.chargementMs.toFixed(0)} ms`);
  console.log(
    `[bench] liste paysage ${LIGNES} lignes × 9 colonnes : ${r.mesures.map((x) => x.toFixed(0)).join(' / ')} ms ` +
      `(${Math.round((r.taille * 3) / 4 / 1024)} Ko de PDF)`,
  );
  expect(r.chargementMs).toBeLessThan(CIBLE_CHARGEMENT_MS);
  expect(Math.max(...r.mesures)).toBeLessThan(CIBLE_LISTE_MS);
});

it('the A4 viewer on a 2,000-row list: sheet shown, then page changes', async () => {
  const page = await nav.contexte.newPage();
  try {
    await page.goto(`${serveur.url}/bench/pages/visualiseur.html`);
    await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
    const r = await page.evaluate((n) => window.mesurerVisualiseur(n), LIGNES);
    console.log(
      `[bench] visualiseur, liste de ${LIGNES} lignes : feuille affichée en ${r.ouvertureMs.toFixed(0)} ms, ` +
        `dans la police des PDF ${r.policesMs.toFixed(0)} ms après l’ouverture ; ` +
        `changement de page ${r.changements.map((x) => x.toFixed(0)).join(' / ')} ms`,
    );
    expect(r.indicateur).toBe('Page 11 sur 167');
    expect(r.lignes).toBe(12);
    expect(r.ouvertureMs).toBeLessThan(CIBLE_OUVERTURE_VISUALISEUR_MS);
    expect(Math.max(...r.changements)).toBeLessThan(CIBLE_CHANGEMENT_PAGE_MS);
  } finally {
    await page.close();
  }
});

it('main chunk of the application, gzip', () => {
  const page = readFileSync(join(DOSSIER_DIST, 'index.html'), 'utf8');
  const script = /<script type="module" crossorigin src="\.\/(assets\/[^"]+\.js)"/.exec(page)?.[1];
  expect(script, 'dist/index.html sans script principal : lancer vite build').toBeDefined();
  const octets = readFileSync(join(DOSSIER_DIST, script!));
  const gzipKo = gzipSync(octets, { level: 9 }).length / 1024;
  console.log(`[bench] chunk principal ${script} : ${(octets.length / 1024).toFixed(1)} Ko, gzip ${gzipKo.toFixed(1)} Ko`);
  expect(octets.includes('Roboto-Medium.ttf')).toBe(false);
  expect(gzipKo).toBeLessThan(CIBLE_GZIP_KO);
});
