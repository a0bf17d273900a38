// Encrypted backups made one after another in one visit of the settings screen, in Chromium through
// the harness and in the real window: each one, confirmed from the keyboard or with the pointer,
// gives the keyboard back to « Exporter sauvegarde », even when the page runs late; and its outcome
// is seen and said where the user is, on a phone whose button sits far below the message box.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium } from './outils/chromium';
import { ouvrirFenetre, PROGRAMME_ESSAI } from './outils/fenetre-essai';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { RALENTIR_ORDONNANCEUR } from './outils/page-occupee';
import { demarrerXvfb } from './outils/xvfb';

const PHRASE = 'phrase secrète du club';
const CREEE = 'Sauvegarde chiffrée AES-256-GCM créée.';

/** One backup each, in this order, in the same visit. */
const FACONS = ['le bouton « Chiffrer et enregistrer » au clavier', 'Entrée dans le champ', 'le pointeur'] as const;
type Facon = (typeof FACONS)[number];

let harnais: Harnais;
let dossier: string;

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-sauvegarde-clavier-'));
  harnais = await demarrerHarnais({ env: { USERPROFILE: dossier, LOCALAPPDATA: dossier, HOME: dossier } });
  mkdirSync('e2e/captures', { recursive: true });
});
afterAll(async () => {
  await harnais?.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

async function avecNavigateur(largeur: number, hauteur: number, corps: (page: Page) => Promise<void>) {
  const nav = await ouvrirChromium({ largeur, hauteur });
  try {
    await installerPontBureau(nav.page, harnais.url);
    await corps(nav.page);
  } finally {
    await nav.fermer();
  }
}

async function ouvrirParametres(page: Page) {
  await ouvrirEnProprietaire(page, harnais.url);
  const entete = page.getByTestId('bouton-parametres');
  if (await entete.isVisible()) {
    await entete.press('Enter');
  } else {
    await page.getByTestId('btn-nav-plus').press('Enter');
    await page.getByTestId('drawer-plus').getByRole('button', { name: 'Paramètres', exact: true }).press('Enter');
  }
  await page.getByTestId('btn-exporter-sauvegarde').waitFor();
}

/** The message box's text, or "" when there is none. */
const texteMessage = (page: Page) =>
  page.evaluate(() => document.querySelector('[data-testid="message-parametres"]')?.textContent ?? '');

/**
 * Once the page has settled: a frame then two timers, twice over. The page's last guard of the
 * focus acts a frame and a timer after a loss; the late scheduler of `RALENTIR_ORDONNANCEUR`
 * delivers a frame and two timers after posting.
 */
const apresLaPage = (page: Page) =>
  page.evaluate(() => {
    const tour = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(() => setTimeout(r, 0), 0)));
    return tour().then(tour);
  });

/** The focused element: its test id, else its tag and text. */
const focus = (page: Page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return a?.getAttribute('data-testid') || `${a?.tagName.toLowerCase()} « ${a?.textContent?.trim().slice(0, 40)} »`;
  });

async function sauvegarder(page: Page, facon: Facon) {
  const avant = await texteMessage(page);
  const bouton = page.getByTestId('btn-exporter-sauvegarde');
  if (facon === 'le pointeur') await bouton.click();
  else await bouton.press('Enter');
  const phrase = page.getByTestId('input-phrase-sauvegarde');
  await phrase.fill(PHRASE);
  if (facon === 'le bouton « Chiffrer et enregistrer » au clavier') {
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await focus(page)).toBe('confirmer-sauvegarde');
    // The button waits, disabled, while the file is made: the focus leaves it meanwhile.
    await page.keyboard.press('Enter');
  } else if (facon === 'Entrée dans le champ') {
    await phrase.press('Enter');
  } else {
    await page.getByTestId('confirmer-sauvegarde').click();
  }
  await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached', timeout: 60_000 });
  await expect.poll(() => texteMessage(page), { timeout: 30_000 }).not.toBe(avant);
  expect(await texteMessage(page)).toContain(CREEE);
}

describe('Chromium : chaque sauvegarde de la visite rend le clavier à « Exporter sauvegarde »', () => {
  it('trois sauvegardes de suite, la page en retard sur ses effets', { timeout: 180_000 }, async () => {
    await avecNavigateur(1280, 800, async (page) => {
      await ouvrirParametres(page);
      await page.evaluate(`(() => { ${RALENTIR_ORDONNANCEUR} })()`);
      for (const facon of FACONS) {
        await sauvegarder(page, facon);
        await apresLaPage(page);
        expect(await focus(page), facon).toBe('btn-exporter-sauvegarde');
      }
    });
  });
});

describe('Chromium : le message d’une sauvegarde est vu et dit là où se trouve l’utilisateur', () => {
  it.for([
    { largeur: 390, hauteur: 844, theme: 'clair' },
    { largeur: 390, hauteur: 844, theme: 'sombre' },
    { largeur: 1280, hauteur: 800, theme: 'clair' },
    { largeur: 1280, hauteur: 800, theme: 'sombre' },
  ] as const)('$largeur px, thème $theme', { timeout: 120_000 }, async ({ largeur, hauteur, theme }) => {
    await avecNavigateur(largeur, hauteur, async (page) => {
      await page.addInitScript((t) => localStorage.setItem('zorvel-theme', t), theme);
      await ouvrirParametres(page);
      // The region a screen reader listens to is there before anything is said in it: a region
      // added together with its text is not read.
      await page.evaluate(() => {
        const regions = document.querySelectorAll('[data-testid="ecran-parametres"] [role="status"], [data-testid="ecran-parametres"] [aria-live]');
        (window as unknown as { regionAvant: Element | null }).regionAvant = regions.length === 1 ? regions[0]! : null;
      });

      await sauvegarder(page, 'le pointeur');
      await apresLaPage(page);
      const vue = await page.evaluate(() => {
        const visibles = (s: string) => [...document.querySelectorAll(s)].filter((e) => e.getClientRects().length > 0);
        // Below the sticky header (and a phone's context bar), above a phone's bottom bar.
        const haut = Math.max(...visibles('.zorvel-header, .zorvel-ctx-bar').map((e) => e.getBoundingClientRect().bottom));
        const bas = Math.min(innerHeight, ...visibles('.zorvel-bottom-nav').map((e) => e.getBoundingClientRect().top));
        const message = document.querySelector('[data-testid="message-parametres"]')!;
        const m = message.getBoundingClientRect();
        const b = document.querySelector('[data-testid="btn-exporter-sauvegarde"]')!.getBoundingClientRect();
        return {
          messageEnVue: m.top >= haut - 0.5 && m.bottom <= bas + 0.5 && m.height > 0,
          boutonEnVue: b.top >= haut - 0.5 && b.bottom <= bas + 0.5,
          boutonDecouvert: b.top >= m.bottom - 0.5 || b.bottom <= m.top + 0.5,
          dansLaRegion: ((avant) => avant !== null && message.closest('[role="status"], [aria-live]') === avant)(
            (window as unknown as { regionAvant: Element | null }).regionAvant,
          ),
          debordement: document.documentElement.scrollWidth > innerWidth,
        };
      });
      await page.screenshot({ path: `e2e/captures/sauvegarde-message-${largeur}-${theme}.png` });
      expect(vue).toEqual({ messageEnVue: true, boutonEnVue: true, boutonDecouvert: true, dansLaRegion: true, debordement: false });
      expect(await focus(page)).toBe('btn-exporter-sauvegarde');

      // Back up the screen from the keyboard to its tabs while the message stays stuck: no control
      // reached is left under it.
      const caches: string[] = [];
      let role: string | null = null;
      for (let i = 0; i < 60 && role !== 'tab'; i++) {
        await page.keyboard.press('Shift+Tab');
        const atteint = await page.evaluate(() => {
          const a = document.activeElement as HTMLElement;
          const m = document.querySelector('[data-testid="message-parametres"]')!;
          const r = a.getBoundingClientRect();
          const b = m.getBoundingClientRect();
          const sous = !m.contains(a) && r.bottom > b.top + 0.5 && r.top < b.bottom - 0.5;
          return { role: a.getAttribute('role'), cache: sous ? `${a.tagName.toLowerCase()} « ${a.getAttribute('aria-label') || a.textContent?.trim() || a.id} »` : '' };
        });
        role = atteint.role;
        if (atteint.cache) caches.push(atteint.cache);
      }
      expect(role).toBe('tab');
      expect(caches).toEqual([]);
    });
  });
});

describe('la fenêtre de bureau (WebKitGTK) : chaque sauvegarde de la visite rend le clavier à son bouton', () => {
  const aNettoyer: Array<() => void | Promise<void>> = [];
  afterEach(async () => {
    while (aNettoyer.length > 0) await aNettoyer.pop()!();
  });

  it.skipIf(!existsSync(PROGRAMME_ESSAI))('trois sauvegardes de suite, la page en retard sur ses effets ; le message reste en vue', async () => {
    const donnees = mkdtempSync(join(tmpdir(), 'zorvel-sauvegarde-fenetre-'));
    aNettoyer.push(() => rmSync(donnees, { recursive: true, force: true }));
    const x = await demarrerXvfb();
    aNettoyer.push(x.arreter);
    const f = ouvrirFenetre({ display: x.display, donnees });
    aNettoyer.push(f.fermer);
    await f.executer(`
      await trouver('champ-pin', 45000);
      await remplir('champ-pin', '123456');
      await jusqua(() => !el('bouton-creer-proprietaire').disabled, 'bouton prêt');
      el('bouton-creer-proprietaire').click();
      await trouver('cadre-application', 30000);
      el('bouton-parametres').click();
      await trouver('btn-exporter-sauvegarde');
      ${RALENTIR_ORDONNANCEUR}`);

    const message = `el('message-parametres')?.textContent ?? ''`;
    for (const facon of FACONS) {
      await f.executer(`window.messageAvant = ${message}; return true;`);
      if (facon === 'le pointeur') {
        // A click in WebKitGTK leaves the focus on the page's body, not on the clicked button.
        await f.executer(`
          document.activeElement?.blur();
          el('btn-exporter-sauvegarde').click();
          await remplir('input-phrase-sauvegarde', '${PHRASE}');
          el('confirmer-sauvegarde').click();
          return true;`);
      } else {
        await f.executer(`el('btn-exporter-sauvegarde').focus(); return true;`);
        await f.taper('Return');
        await f.executer(`
          await remplir('input-phrase-sauvegarde', '${PHRASE}');
          await jusqua(() => document.activeElement === el('input-phrase-sauvegarde'), 'champ focalisé');
          return true;`);
        if (facon === 'le bouton « Chiffrer et enregistrer » au clavier') {
          await f.taper('Tab');
          await f.taper('Tab');
          await f.executer(`await jusqua(() => document.activeElement === el('confirmer-sauvegarde'), 'bouton focalisé'); return true;`);
        }
        await f.taper('Return');
      }
      const issue = await f.executer<{ focus: string; message: string }>(`
        await jusqua(() => el('modal-sauvegarde') === null, 'sauvegarde faite', 60000);
        await jusqua(() => ${message} !== window.messageAvant, 'nouveau message');
        const tour = () => new Promise((r) => requestAnimationFrame(() => setTimeout(() => setTimeout(r, 0), 0)));
        await tour();
        await tour();
        const a = document.activeElement;
        return { focus: a?.getAttribute('data-testid') || a?.tagName.toLowerCase() + ' « ' + a?.textContent?.trim().slice(0, 40) + ' »', message: ${message} };`);
      expect(issue.focus, facon).toBe('btn-exporter-sauvegarde');
      expect(issue.message).toContain(CREEE);
    }
    // The message box, at the top of the screen, stays in sight of a user far below it.
    expect(
      await f.executer(`
        const haut = document.querySelector('.zorvel-header').getBoundingClientRect().bottom;
        const m = el('message-parametres').getBoundingClientRect();
        const b = el('btn-exporter-sauvegarde').getBoundingClientRect();
        return { defile: scrollY > 0, messageEnVue: m.top >= haut - 0.5 && m.bottom <= innerHeight + 0.5, boutonDecouvert: b.top >= m.bottom - 0.5 };`),
    ).toEqual({ defile: true, messageEnVue: true, boutonDecouvert: true });
  }, 240_000);
});
