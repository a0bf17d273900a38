// The A4 viewer in Chromium, mounted by a test page with recorded actions; sharing goes through the
// native harness (HOME in a temporary folder), phone page images through a simulated plug-in.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let harnais: Harnais;
let nav: Navigateur;
let maison: string;
const CAPTURES = 'e2e/captures';

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-visualiseur-'));
  [serveur, harnais, nav] = await Promise.all([
    demarrerViteDev(),
    demarrerHarnais({ env: { HOME: maison } }),
    ouvrirChromium({ largeur: 1280, hauteur: 800 }),
  ]);
  mkdirSync(CAPTURES, { recursive: true });
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await serveur?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

async function ouvrir(page: Page, requete: string) {
  await page.goto(`${serveur.url}/e2e/pages/visualiseur.html?${requete}`);
  await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
}

const actions = (page: Page) => page.evaluate(() => window.__actions);
const texte = (page: Page, id: string) => page.getByTestId(id).textContent();

describe('captures', () => {
  for (const [nom, requete] of [
    ['portrait', 'doc=liste&n=40&o=portrait'],
    ['paysage', 'doc=liste&n=40&o=landscape'],
    ['fiche', 'doc=fiche&o=portrait&externe=1'],
    ['certificat', 'doc=certificat&o=landscape'],
  ] as const) {
    it(`${nom} à 390 × 844 et 1280 × 800, clair et sombre`, async () => {
      const page = await nav.contexte.newPage();
      try {
        for (const [largeur, hauteur] of [[390, 844], [1280, 800]] as const) {
          await page.setViewportSize({ width: largeur, height: hauteur });
          for (const theme of ['clair', 'sombre']) {
            await ouvrir(page, `${requete}&theme=${theme}`);
            await page.waitForTimeout(150);
            await page.screenshot({ path: join(CAPTURES, `visualiseur-${nom}-${largeur}-${theme}.png`) });
            // Every button of the bars is inside the window and can be reached: on a phone the
            // less used ones once "Options" is open.
            const dehors = () =>
              page.evaluate(() =>
                [...document.querySelectorAll('.zorvel-doc-v-bar button')]
                  .filter((b) => {
                    const r = b.getBoundingClientRect();
                    return r.left < 0 || r.right > innerWidth + 0.5 || r.top < 0 || r.bottom > innerHeight + 0.5 || r.width === 0;
                  })
                  .map((b) => b.getAttribute('data-testid')),
              );
            const options = page.getByTestId('doc-outils-mobile');
            if (largeur < 640) {
              expect((await dehors()).every((id) => id !== 'doc-outils-mobile' && id !== 'apercu-telecharger-pdf'), `${nom} ${largeur} ${theme}`).toBe(true);
              await options.click();
            }
            expect(await dehors(), `${nom} ${largeur} ${theme}`).toEqual(largeur < 640 ? [] : ['doc-outils-mobile']);
          }
        }
      } finally {
        await page.close();
      }
    });
  }
});

describe('impression de l’écran', () => {
  it('les trois barres disparaissent, la feuille reste blanche à texte sombre', async () => {
    const page = await nav.contexte.newPage();
    try {
      await ouvrir(page, 'doc=liste&n=12&o=portrait&theme=sombre');
      await page.emulateMedia({ media: 'print' });
      for (const id of ['barre-doc-superieure', 'barre-doc-zoom', 'barre-doc-inferieure']) {
        expect(await page.getByTestId(id).isVisible(), id).toBe(false);
      }
      const feuille = page.getByTestId('apercu-feuille-a4');
      expect(await feuille.isVisible()).toBe(true);
      expect(await feuille.evaluate((f) => [getComputedStyle(f).backgroundColor, getComputedStyle(f).color])).toEqual([
        'rgb(255, 255, 255)',
        'rgb(17, 19, 24)',
      ]);
    } finally {
      await page.close();
    }
  });
});

describe('zoom et ajustement', () => {
  it('scène de 500 px en largeur : 60 % ; + plafonne à 200 %, − à 20 %, et plus aucun ajustement actif', async () => {
    const page = nav.page;
    await ouvrir(page, 'doc=liste&n=40&o=portrait&scene=500');
    await expect.poll(() => texte(page, 'doc-zoom-pct')).toBe('60 %');
    expect(await page.getByTestId('doc-zoom-fit').getAttribute('class')).toMatch(/^zorvel-btn primaire\b/);
    const cadre = await page.locator('.zorvel-doc-v-frame').boundingBox();
    expect(Math.round(cadre!.width)).toBe(480);
    for (let i = 0; i < 14; i++) await page.getByTestId('doc-zoom-plus').click();
    expect(await texte(page, 'doc-zoom-pct')).toBe('200 %');
    for (let i = 0; i < 20; i++) await page.getByTestId('doc-zoom-moins').click();
    expect(await texte(page, 'doc-zoom-pct')).toBe('20 %');
    expect(await page.getByTestId('doc-zoom-fit').getAttribute('class')).not.toMatch(/primaire/);
    expect(await page.getByTestId('doc-zoom-page').getAttribute('class')).not.toMatch(/primaire/);
    // Back to a fit, then the window narrows: the fit follows the stage.
    await page.getByTestId('doc-zoom-page').click();
    await expect.poll(() => texte(page, 'doc-zoom-pct')).not.toBe('20 %');
    await page.getByTestId('doc-zoom-fit').click();
    await expect.poll(() => texte(page, 'doc-zoom-pct')).toBe('60 %');
  });

  it('la fenêtre change de taille : l’ajustement suit la scène', async () => {
    const page = await nav.contexte.newPage();
    try {
      await page.setViewportSize({ width: 1280, height: 800 });
      await ouvrir(page, 'doc=liste&n=40&o=portrait');
      await expect.poll(() => texte(page, 'doc-zoom-pct')).toBe('100 %');
      await page.setViewportSize({ width: 600, height: 800 });
      await expect.poll(() => texte(page, 'doc-zoom-pct')).not.toBe('100 %');
      const pct = Number((await texte(page, 'doc-zoom-pct'))!.replace(' %', ''));
      expect(pct).toBeLessThan(75);
    } finally {
      await page.close();
    }
  });
});

describe('partage et pages du téléphone', () => {
  it('partage par le harnais : PDF dans Documents sans ouverture ; PDF raté : enregistrement', async () => {
    const page = await nav.contexte.newPage();
    try {
      await installerPontBureau(page, harnais.url);
      await ouvrir(page, 'doc=liste&n=30&o=landscape&pdf=1&nom=liste-partagee.pdf');
      await page.getByTestId('apercu-partager').click();
      const dossier = join(maison, 'Documents', 'ZORVEL Farnolt Pro');
      await expect
        // The first PDF loads the library in the development server: slow on a loaded machine.
        .poll(() => texte(page, 'barre-doc-inferieure'), { timeout: 60_000 })
        .toContain(`Fichier prêt à partager : ${join(dossier, 'liste-partagee.pdf')}`);
      expect(existsSync(join(dossier, 'liste-partagee.pdf'))).toBe(true);
      expect(readdirSync(dossier)).toEqual(['liste-partagee.pdf']);
      expect((await actions(page)).filter(([a]) => a === 'onTelechargerPdf')).toEqual([]);

      await page.evaluate(() => (window.__echecPdf = true));
      await page.getByTestId('orientation-apercu-portrait').click();
      await page.getByTestId('apercu-partager').click();
      await expect.poll(async () => (await actions(page)).filter(([a]) => a === 'onTelechargerPdf').length).toBe(1);
    } finally {
      await page.close();
    }
  }, 120_000);

  it('deux PNG rendus par le greffon ; un changement d’orientation pendant un rendu lent jette le résultat tardif', async () => {
    const page = await nav.contexte.newPage();
    try {
      await page.addInitScript(() => {
        const w = window as unknown as Record<string, unknown>;
        const png = (couleur: string) => {
          const c = document.createElement('canvas');
          c.width = 120;
          c.height = 170;
          const g = c.getContext('2d')!;
          g.fillStyle = couleur;
          g.fillRect(0, 0, 120, 170);
          return c.toDataURL('image/png');
        };
        w.__rendus = [];
        w.__rendusRendus = 0;
        w.Capacitor = {
          isNativePlatform: () => true,
          Plugins: {
            ZorvelNative: {
              async renderPdfPages(args: { base64: string; maxWidth: number }) {
                (w.__rendus as number[]).push(args.maxWidth);
                // The first portrait render is slow: it answers when the test lets it go. Everything
                // else answers at once.
                if (args.maxWidth === 1200 && (w.__rendus as number[]).length === 1) await new Promise((r) => (w.__libererRendu = r));
                const pages = args.maxWidth === 1200 ? ['#c00', '#0c0'] : ['#00c'];
                w.__rendusRendus = (w.__rendusRendus as number) + 1;
                return { pages: pages.map((c) => ({ dataUrl: png(c), widthPx: 120, heightPx: 170 })) };
              },
            },
          },
        };
      });
      await ouvrir(page, 'doc=liste&n=30&o=portrait&pdf=1');
      await expect.poll(() => texte(page, 'barre-doc-inferieure')).toContain('Rendu interne du PDF officiel en cours…');
      // The portrait pages are asked of the plug-in (which holds them); meanwhile the user turns the sheet.
      await expect.poll(() => page.evaluate(() => (window as unknown as { __rendus: number[] }).__rendus)).toEqual([1200]);
      await page.getByTestId('orientation-apercu-landscape').click();
      const dialogue = page.getByTestId('visualiseur-a4-interne');
      await expect.poll(() => dialogue.getAttribute('data-pdf-source'), { timeout: 60_000 }).toBe('native-pdfrenderer');
      expect(await texte(page, 'doc-page-ind')).toBe('Page 1 sur 1');
      // The portrait render now answers late; the page takes its answer, then draws two frames.
      await page.evaluate(() => (window as unknown as { __libererRendu: () => void }).__libererRendu());
      await expect.poll(() => page.evaluate(() => (window as unknown as { __rendusRendus: number }).__rendusRendus)).toBe(2);
      await page.evaluate(() => new Promise((fin) => requestAnimationFrame(() => requestAnimationFrame(fin))));
      // The late portrait result (two pages) never replaced the landscape one.
      expect(await texte(page, 'doc-page-ind')).toBe('Page 1 sur 1');
      expect(await page.getByTestId('apercu-page-pdf-native').getAttribute('alt')).toBe('Page PDF 1 sur 1 — Liste des membres du club');

      await page.getByTestId('orientation-apercu-portrait').click();
      await expect.poll(() => texte(page, 'doc-page-ind'), { timeout: 60_000 }).toBe('Page 1 sur 2');
      expect(await dialogue.getAttribute('data-pdf-source')).toBe('native-pdfrenderer');
      await page.screenshot({ path: join(CAPTURES, 'visualiseur-pages-natives.png') });
    } finally {
      await page.close();
    }
  }, 120_000);
});

describe('clavier', () => {
  it('Échap ferme le menu puis le visualiseur ; Tab reste dans le dialogue', async () => {
    const page = nav.page;
    await ouvrir(page, 'doc=fiche&externe=1');
    await page.getByTestId('doc-menu-plus-actions').click();
    await page.getByTestId('apercu-ouvrir-externe').waitFor();
    await page.keyboard.press('Escape');
    expect(await page.getByTestId('apercu-ouvrir-externe').count()).toBe(0);
    for (let i = 0; i < 25; i++) {
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('[data-testid="visualiseur-a4-interne"]'))).toBe(true);
    }
    await page.keyboard.press('Escape');
    await page.getByTestId('ferme').waitFor();
    expect((await actions(page)).filter(([a]) => a === 'onFermer')).toHaveLength(1);
  });
});
