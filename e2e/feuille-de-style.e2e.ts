// The style sheet in Chromium: the breakpoint table read back as computed styles, the keyboard and
// sideways-phone classes, print, and screenshots of the specimen at three sizes in both themes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let nav: Navigateur;
beforeAll(async () => {
  mkdirSync('e2e/captures', { recursive: true });
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium({ largeur: 390, hauteur: 844 });
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

async function charger(page: Page, requete = '') {
  await page.goto(`${serveur.url}/e2e/pages/specimen.html${requete}`);
  await page.getByTestId('coquille').waitFor({ timeout: 30_000 });
  // Screenshots wait for the icons and fonts, not just the markup.
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all([...document.images].map((i) => (i.complete ? null : new Promise((ok) => (i.onload = i.onerror = ok)))));
  });
}

/** Computed properties of the first element of a test id (or a CSS selector starting with "."). */
function lire(page: Page, cible: string, proprietes: string[]) {
  return page.evaluate(
    ([c, ps]) => {
      const e = (c.startsWith('.') ? document.querySelector(c) : document.querySelector(`[data-testid="${c}"]`)) as HTMLElement;
      const s = getComputedStyle(e);
      const r = e.getBoundingClientRect();
      return Object.fromEntries(ps.map((p) => [p, p === 'hauteur' ? r.height : p === 'largeur' ? r.width : s.getPropertyValue(p)]));
    },
    [cible, proprietes] as const,
  );
}

const affichage = async (page: Page, cible: string) => (await lire(page, cible, ['display'])).display;

type Ligne = {
  largeur: number;
  barreBas: string;
  laterale: string | number;
  ctx: string;
  bureau: string;
  mobileTablette: string;
  tablette: string;
  telephone: string;
  cacheTel: string;
  entete: [number, string, string];
  police: string;
  kpi: number;
  libelle: 'court' | 'long';
  basCoquille: string;
};

const TEL = { barreBas: 'grid', laterale: 'none', ctx: 'flex', bureau: 'none', mobileTablette: 'block', tablette: 'none', telephone: 'flex', cacheTel: 'none' };
const TAB = { barreBas: 'none', laterale: 80, ctx: 'none', bureau: 'none', mobileTablette: 'block', tablette: 'block', telephone: 'none', cacheTel: 'block' };
const BUR = { barreBas: 'none', laterale: 248, ctx: 'none', bureau: 'block', mobileTablette: 'none', tablette: 'none', telephone: 'none', cacheTel: 'block' };

const TABLE: Ligne[] = [
  { largeur: 340, ...TEL, entete: [56, '0px 6px', '4px'], police: '16px', kpi: 2, libelle: 'court', basCoquille: '88px' },
  { largeur: 390, ...TEL, entete: [56, '0px 8px', '6px'], police: '16px', kpi: 2, libelle: 'court', basCoquille: '88px' },
  { largeur: 639, ...TEL, entete: [56, '0px 8px', '6px'], police: '16px', kpi: 2, libelle: 'court', basCoquille: '88px' },
  { largeur: 640, ...TAB, entete: [56, '0px 12px', '8px'], police: '16px', kpi: 2, libelle: 'court', basCoquille: '88px' },
  { largeur: 767, ...TAB, entete: [56, '0px 12px', '8px'], police: '16px', kpi: 2, libelle: 'court', basCoquille: '88px' },
  { largeur: 768, ...TAB, entete: [56, '0px 12px', '8px'], police: '16px', kpi: 2, libelle: 'court', basCoquille: '0px' },
  { largeur: 1023, ...TAB, entete: [56, '0px 12px', '8px'], police: '16px', kpi: 2, libelle: 'court', basCoquille: '0px' },
  { largeur: 1024, ...BUR, entete: [64, '0px 20px', '8px'], police: '15px', kpi: 4, libelle: 'long', basCoquille: '0px' },
  { largeur: 1280, ...BUR, entete: [64, '0px 20px', '8px'], police: '15px', kpi: 4, libelle: 'long', basCoquille: '0px' },
];

describe('la table des largeurs', () => {
  // One load: the width rules follow the window as it is resized.
  beforeAll(async () => charger(nav.page));

  it.each(TABLE)('à $largeur px', async (l) => {
    const { page } = nav;
    await page.setViewportSize({ width: l.largeur, height: 844 });
    const vu = {
      barreBas: await affichage(page, 'barre-navigation-bas'),
      laterale: l.laterale === 'none' ? await affichage(page, 'barre-laterale') : (await lire(page, 'barre-laterale', ['largeur'])).largeur,
      ctx: await affichage(page, 'barre-contextuelle-ecran'),
      bureau: await affichage(page, 'temoin-bureau'),
      mobileTablette: await affichage(page, 'temoin-mobile-tablette'),
      tablette: await affichage(page, 'temoin-tablette'),
      telephone: await affichage(page, 'puces-session'),
      cacheTel: await affichage(page, 'ligne-session'),
    };
    expect(vu).toEqual({
      barreBas: l.barreBas,
      laterale: l.laterale,
      ctx: l.ctx,
      bureau: l.bureau,
      mobileTablette: l.mobileTablette,
      tablette: l.tablette,
      telephone: l.telephone,
      cacheTel: l.cacheTel,
    });
    const entete = await lire(page, 'entete', ['hauteur', 'padding', 'gap']);
    expect([entete.hauteur, entete.padding, entete.gap]).toEqual(l.entete);
    expect(await page.evaluate(() => getComputedStyle(document.body).fontSize)).toBe(l.police);
    const colonnes = (await lire(page, 'indicateurs', ['grid-template-columns']))['grid-template-columns'] as string;
    expect(colonnes.split(' ')).toHaveLength(l.kpi);
    const court = await affichage(page, '.nav-label-short');
    const long = await affichage(page, '.nav-label-full');
    expect(l.libelle === 'court' ? [court !== 'none', long] : [long !== 'none', court]).toEqual([true, 'none']);
    expect((await lire(page, 'coquille', ['padding-bottom']))['padding-bottom']).toBe(l.basCoquille);
  });

  it('sur téléphone : cibles de 44 px, boutons d’en-tête carrés, champs de 40 px à 2 px du libellé', async () => {
    const { page } = nav;
    await page.setViewportSize({ width: 390, height: 844 });
    await charger(page);
    expect((await lire(page, 'bouton-menu-mobile', ['largeur', 'hauteur']))).toEqual({ largeur: 40, hauteur: 40 });
    expect((await lire(page, 'bouton-verrouiller', ['largeur', 'hauteur']))).toEqual({ largeur: 40, hauteur: 40 });
    expect((await lire(page, 'bouton-enregistrer', ['hauteur'])).hauteur).toBeGreaterThanOrEqual(44);
    expect((await lire(page, 'bouton-compact', ['hauteur'])).hauteur).toBeLessThan(44);
    expect((await lire(page, 'champ-entreprise', ['hauteur'])).hauteur).toBe(40);
    expect((await lire(page, '.zorvel-field', ['gap'])).gap).toBe('2px');
    expect((await lire(page, 'titre-app-header', ['font-size', 'font-weight', 'text-overflow']))).toEqual({
      'font-size': '15.5px',
      'font-weight': '800',
      'text-overflow': 'clip',
    });
    // Two half fields share a line; the hint is hidden.
    const [statut, date] = await Promise.all([lire(page, 'champ-statut', ['largeur']), lire(page, 'champ-date_opportunite', ['largeur'])]);
    expect(Math.abs((statut.largeur as number) - (date.largeur as number) - 44)).toBeLessThan(2);
    expect(await affichage(page, '.zorvel-field-hint')).toBe('none');
    await page.setViewportSize({ width: 340, height: 700 });
    expect((await lire(page, 'bouton-menu-mobile', ['largeur', 'hauteur']))).toEqual({ largeur: 36, hauteur: 36 });
    expect((await lire(page, 'logo-app-hdr', ['largeur'])).largeur).toBe(26);
  });

  it('à partir de 768 px : champs en ligne selon --zorvel-ratio ; 44 px et 8 px', async () => {
    const { page } = nav;
    await page.setViewportSize({ width: 1280, height: 900 });
    await charger(page);
    const grille = (await lire(page, '.zorvel-form-grid', ['largeur'])).largeur as number;
    const champ = await page.evaluate(() => (document.querySelector('[data-testid="champ-entreprise"]')!.closest('.zorvel-field') as HTMLElement).getBoundingClientRect().width);
    expect(Math.abs(champ - grille / 2)).toBeLessThan(1.5);
    expect((await lire(page, 'champ-entreprise', ['hauteur'])).hauteur).toBe(44);
    expect((await lire(page, '.zorvel-field', ['gap'])).gap).toBe('8px');
    expect((await lire(page, 'champ-nb', ['text-align']))['text-align']).toBe('center');
  });

  it('zorvel-kb-open cache la barre du bas et réduit la marge de la coquille', async () => {
    const { page } = nav;
    await page.setViewportSize({ width: 390, height: 844 });
    await charger(page);
    await page.evaluate(() => document.documentElement.classList.add('zorvel-kb-open'));
    expect(await affichage(page, 'barre-navigation-bas')).toBe('none');
    expect((await lire(page, 'coquille', ['padding-bottom']))['padding-bottom']).toBe('12px');
    await page.evaluate(() => document.documentElement.classList.remove('zorvel-kb-open'));
    expect(await affichage(page, 'barre-navigation-bas')).toBe('grid');
  });

  it('à l’impression : ni en-tête, ni barres, noir sur blanc même en thème sombre', async () => {
    const { page } = nav;
    await page.setViewportSize({ width: 1280, height: 900 });
    await charger(page, '?theme=sombre');
    await page.emulateMedia({ media: 'print' });
    try {
      for (const cible of ['entete', 'barre-laterale', 'barre-navigation-bas', 'barre-contextuelle-ecran', 'barre-contextuelle-module']) {
        expect(await affichage(page, cible), cible).toBe('none');
      }
      const corps = await page.evaluate(() => [getComputedStyle(document.body).color, getComputedStyle(document.body).backgroundColor]);
      expect(corps).toEqual(['rgb(17, 19, 24)', 'rgb(255, 255, 255)']);
      expect((await lire(page, '.zorvel-card', ['background-color']))['background-color']).toBe('rgb(255, 255, 255)');
    } finally {
      await page.emulateMedia({ media: null });
    }
  });

  it('thème sombre : jetons, icônes presque blanches, blanches dans un bouton principal, non filtrées sur la feuille', async () => {
    const { page } = nav;
    await page.setViewportSize({ width: 1280, height: 900 });
    await charger(page, '?theme=sombre');
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(20, 20, 23)');
    const filtres = await page.evaluate(() => {
      const f = (s: string) => getComputedStyle(document.querySelector(s)!).filter;
      return [f('[data-testid="bouton-theme"] .zorvel-icone'), f('.zorvel-btn.primaire .zorvel-icone'), f('.zorvel-doc-preview .zorvel-icone')];
    });
    expect(filtres).toEqual(['brightness(0) invert(0.93)', 'brightness(0) invert(1)', 'none']);
  });
});

describe('téléphone tenu en largeur (pointeur grossier)', () => {
  let tactile: Navigateur;
  beforeAll(async () => {
    tactile = await ouvrirChromium({ largeur: 900, hauteur: 400, tactile: true });
  });
  afterAll(async () => tactile?.fermer());

  it.each([
    [900, 400, 48, 'none'],
    [600, 360, 48, 'grid'],
    [930, 400, 56, 'none'],
    [900, 501, 56, 'none'],
  ])('%i × %i : en-tête de %i px, barre du bas %s', async (largeur, hauteur, entete, barre) => {
    const { page } = tactile;
    await page.setViewportSize({ width: largeur, height: hauteur });
    await charger(page);
    expect((await lire(page, 'entete', ['hauteur'])).hauteur).toBe(entete);
    expect(await affichage(page, 'barre-navigation-bas')).toBe(barre);
    if (barre === 'grid') {
      expect((await lire(page, 'barre-navigation-bas', ['hauteur'])).hauteur).toBe(50);
      expect((await lire(page, 'barre-contextuelle-ecran', ['hauteur'])).hauteur).toBe(42);
    }
  });
});

describe('captures du spécimen', () => {
  it.each([
    [390, 844],
    [800, 900],
    [1280, 900],
  ])('%i × %i, clair et sombre, et l’impression', async (largeur, hauteur) => {
    const { page } = nav;
    await page.setViewportSize({ width: largeur, height: hauteur });
    for (const theme of ['clair', 'sombre']) {
      await charger(page, `?theme=${theme}&formation=1`);
      await page.screenshot({ path: `e2e/captures/specimen-${largeur}-${theme}.png`, fullPage: true });
    }
    await page.emulateMedia({ media: 'print' });
    await page.screenshot({ path: `e2e/captures/specimen-${largeur}-impression.png`, fullPage: true });
    await page.emulateMedia({ media: null });
  });

  it('les couches : tiroirs, dialogues, visualiseur, outils', async () => {
    const { page } = nav;
    await page.setViewportSize({ width: 390, height: 844 });
    for (const [couche, theme] of [
      ['modules', 'clair'],
      ['plus', 'sombre'],
      ['modale', 'sombre'],
      ['protection', 'clair'],
      ['visualiseur', 'clair'],
      ['outils', 'clair'],
    ]) {
      await charger(page, `?theme=${theme}&couche=${couche}`);
      if (couche === 'outils') await page.evaluate(() => window.scrollTo(0, document.querySelector('.zorvel-mod-hdr')!.getBoundingClientRect().top - 120));
      await page.screenshot({ path: `e2e/captures/specimen-390-${couche}-${theme}.png` });
    }
    await page.setViewportSize({ width: 1280, height: 900 });
    await charger(page, '?couche=visualiseur');
    await page.screenshot({ path: 'e2e/captures/specimen-1280-visualiseur-clair.png' });
  });
});
