// The home screen and the synthesis report over 5 × 2,000 records, in headless Chromium on a
// production build, bridged to the native harness so that the PDF is saved as the application
// saves it: the home screen shown at start-up with an unlocked session (counts read, figures drawn),
// and the synthesis from its button to the saved PDF, the PDF library's first load included.
// Run: npx vitest run --config bench/vitest.bench.config.ts bench/accueil.bench.ts
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../e2e/outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from '../e2e/outils/harnais';
import { servirDist, type ServeurStatique } from '../e2e/outils/serveur-statique';
import { modulesMetier } from '../web/modules/definitions';
import { afficherCharge } from './banc-magasin';
import { construirePagesEssai } from './construction';

const DOCUMENTS = mkdtempSync(join(tmpdir(), 'zorvel-banc-accueil-docs-'));
const FICHES_PAR_MODULE = 2000;
const CIBLE_ACCUEIL_MS = 1000;
const CIBLE_SYNTHESE_MS = 3000;

let sortie: string | undefined;
let serveur: ServeurStatique;
let harnais: Harnais;
let nav: Navigateur;

beforeAll(async () => {
  sortie = await construirePagesEssai({ accueil: 'e2e/pages/accueil.html' }, 'zorvel-banc-accueil-');
  [serveur, harnais] = await Promise.all([
    servirDist({}, sortie),
    demarrerHarnais({ env: { HOME: DOCUMENTS, USERPROFILE: DOCUMENTS } }),
  ]);
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  await installerPontBureau(nav.page, harnais.url);
  afficherCharge();
}, 180_000);
afterAll(async () => {
  await nav?.fermer();
  await Promise.all([serveur?.fermer(), harnais?.fermer()]);
  if (sortie) rmSync(sortie, { recursive: true, force: true });
  rmSync(DOCUMENTS, { recursive: true, force: true });
});

it('home shown over 5 × 2,000 records, then the synthesis to its saved PDF', async () => {
  const page = nav.page;
  const adresse = `${serveur.url}/e2e/pages/accueil.html`;
  await page.goto(adresse);
  await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  const modules = modulesMetier.map((m) => ({ table: m.table, exemples: m.exemples }));
  await page.evaluate(
    async ({ n, modules }) => {
      const m = window.magasin;
      await Promise.all(m.baseLocale.tables.map((t) => t.clear()));
      const maintenant = new Date().toISOString();
      for (const module of modules) {
        await m.baseLocale.tableModule(module.table).bulkPut(
          Array.from({ length: n }, (_, i) => ({
            ...module.exemples[i % 3],
            id: m.uuidV4(),
            op_uuid: m.uuidV4(),
            version_enregistrement: 1,
            cree_le: maintenant,
            modifie_le: maintenant,
            est_exemple: i < 3,
            est_formation: false,
          })),
        );
      }
    },
    { n: FICHES_PAR_MODULE, modules },
  );

  const accueil: number[] = [];
  for (let essai = 0; essai < 3; essai++) {
    await page.goto(adresse);
    await page.waitForFunction(() => document.querySelector('[data-testid="kpi-total-fiches"]')?.textContent === '10000', null, {
      timeout: 30_000,
      polling: 'raf',
    });
    accueil.push(await page.evaluate(() => performance.now()));
  }

  const synthese: number[] = [];
  for (let essai = 0; essai < 2; essai++) {
    if (essai > 0) await page.getByTestId('fermer-apercu').click();
    const t0 = Date.now();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    await page.getByTestId('apercu-telecharger-pdf').click();
    await page.getByText(/^PDF enregistré\. Fichier enregistré dans : .*Synthese-vln-portrait\.pdf$/).waitFor({ timeout: 60_000 });
    synthese.push(Date.now() - t0);
  }

  console.log(
    `[bench] accueil affiché (depuis la navigation, ${5 * FICHES_PAR_MODULE} fiches) : ${accueil.map((x) => x.toFixed(0)).join(' / ')} ms`,
  );
  console.log(
    `[bench] synthèse, du bouton au PDF enregistré : ${synthese[0]} ms (premier chargement de pdfmake compris), puis ${synthese[1]} ms`,
  );
  expect(Math.min(...accueil)).toBeLessThan(CIBLE_ACCUEIL_MS);
  expect(synthese[0]).toBeLessThan(CIBLE_SYNTHESE_MS);
});
