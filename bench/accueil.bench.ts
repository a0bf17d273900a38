// The home screen and the synthesis report over 5 × 2,000 records, in headless Chromium on the
// production build the native harness embeds, with the desktop bridge forwarding to it so that the
// PDF is saved as the application saves it: home shown after unlocking (the PIN's key derivation
// included, then counts read and figures drawn), home shown by a reload within the session, and the
// synthesis from its button to the saved PDF, the PDF library's first load included.
// Run: npx vitest run --config bench/vitest.bench.config.ts bench/accueil.bench.ts
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { ecrireLignes } from '../e2e/outils/base-brute';
import { ouvrirChromium, type Navigateur } from '../e2e/outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from '../e2e/outils/harnais';
import { modulesMetier } from '../web/modules/definitions';
import { afficherCharge } from './banc-magasin';

const DOCUMENTS = mkdtempSync(join(tmpdir(), 'zorvel-banc-accueil-docs-'));
const FICHES_PAR_MODULE = 2000;
const TOTAL = String(5 * FICHES_PAR_MODULE);
const PIN = '123456';
const CIBLE_ACCUEIL_MS = 1000;
const CIBLE_SYNTHESE_MS = 3000;

let harnais: Harnais;
let nav: Navigateur;

beforeAll(async () => {
  harnais = await demarrerHarnais({ env: { HOME: DOCUMENTS, USERPROFILE: DOCUMENTS } });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  await installerPontBureau(nav.page, harnais.url);
  afficherCharge();
}, 180_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  rmSync(DOCUMENTS, { recursive: true, force: true });
});

const accueilComplet = (page: Navigateur['page']) =>
  page.waitForFunction((total) => document.querySelector('[data-testid="kpi-total-fiches"]')?.textContent === total, TOTAL, {
    timeout: 60_000,
    polling: 'raf',
  });

it('home shown over 5 × 2,000 records, after unlocking and on a reload; the synthesis to its saved PDF', async () => {
  const page = nav.page;
  await page.goto(`${harnais.url}/`);
  await page.getByTestId('champ-identifiant').fill('awa');
  await page.getByTestId('champ-pin').fill(PIN);
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('accueil').waitFor({ timeout: 30_000 });

  const maintenant = new Date().toISOString();
  for (const module of modulesMetier) {
    await ecrireLignes(
      page,
      module.table,
      Array.from({ length: FICHES_PAR_MODULE }, (_, i) => ({
        ...module.exemples[i % module.exemples.length],
        id: `${module.id}-${i}`,
        op_uuid: `op-${module.id}-${i}`,
        version_enregistrement: 1,
        cree_le: maintenant,
        modifie_le: maintenant,
        est_exemple: i < 3,
        est_formation: false,
      })),
    );
  }

  const apresDeverrouillage: number[] = [];
  for (let essai = 0; essai < 3; essai++) {
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('login-pin').fill(PIN);
    const t0 = Date.now();
    await page.getByTestId('bouton-deverrouiller').click();
    await accueilComplet(page);
    apresDeverrouillage.push(Date.now() - t0);
  }

  const rechargement: number[] = [];
  for (let essai = 0; essai < 3; essai++) {
    await page.reload();
    await accueilComplet(page);
    rechargement.push(await page.evaluate(() => performance.now()));
  }

  const synthese: number[] = [];
  const apercu: number[] = [];
  for (let essai = 0; essai < 2; essai++) {
    if (essai > 0) await page.getByTestId('fermer-apercu').click();
    const t0 = Date.now();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    await page.getByTestId('apercu-telecharger-pdf').waitFor();
    apercu.push(Date.now() - t0);
    await page.getByTestId('apercu-telecharger-pdf').click();
    await page.getByText(/Fichier enregistré dans : .*Synthese-vln-portrait\.pdf$/).waitFor({ timeout: 60_000 });
    synthese.push(Date.now() - t0);
  }

  console.log(`[bench] accueil après déverrouillage (PIN vérifié compris, ${TOTAL} fiches) : ${apresDeverrouillage.join(' / ')} ms`);
  console.log(`[bench] accueil au rechargement (depuis la navigation) : ${rechargement.map((x) => x.toFixed(0)).join(' / ')} ms`);
  console.log(`[bench] synthèse, du bouton au PDF enregistré : ${synthese[0]} ms (premier chargement de pdfmake compris), puis ${synthese[1]} ms ; aperçu affiché après ${apercu.join(' / ')} ms`);
  expect(Math.min(...apresDeverrouillage)).toBeLessThan(CIBLE_ACCUEIL_MS);
  expect(synthese[0]).toBeLessThan(CIBLE_SYNTHESE_MS);
});
