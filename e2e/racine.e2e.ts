// The application's root in Chromium: the real front end served by the native harness, with the
// desktop bridge forwarding to the real commands (and recording each call). Accounts are seeded in
// the page's IndexedDB; each test starts from a device that was never set up.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type EnregistreurAppels, type Harnais } from './outils/harnais';

const BASE = 'zorvel_com_zorvel_farnolt';
const CAPTURES = 'e2e/captures';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let dossier: string;
const enregistreur: EnregistreurAppels = { appels: [] };

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-racine-'));
  harnais = await demarrerHarnais({ env: { USERPROFILE: dossier, LOCALAPPDATA: dossier } });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 800 });
  mkdirSync(CAPTURES, { recursive: true });
});
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

/** A page of its own for each test, with the bridge and the recorder; storage and database emptied. */
beforeEach(async () => {
  await nav.page.close().catch(() => undefined);
  page = await nav.contexte.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  nav.page = page;
  enregistreur.appels.length = 0;
  delete enregistreur.repondre;
  await installerPontBureau(page, harnais.url, enregistreur);
  // A file of the same origin that runs no script: nothing holds the database open there.
  await page.goto(`${harnais.url}/favicon.svg`);
  await page.evaluate(async (nom) => {
    localStorage.clear();
    sessionStorage.clear();
    await new Promise((fin) => {
      const r = indexedDB.deleteDatabase(nom);
      r.onsuccess = r.onerror = r.onblocked = fin;
    });
  }, BASE);
});

const ecran = () => page.locator('main.zorvel-main').getAttribute('data-ecran');
const attendreCadre = () => page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });

async function ouvrirApplication() {
  await page.goto(`${harnais.url}/`);
}

interface CompteSeme {
  identifiant: string;
  role: string;
}

/** The application creates its database, the accounts are put in it, then it starts again as `uid`. */
async function semer(comptes: CompteSeme[], uid: string | null, theme?: 'clair' | 'sombre') {
  await ouvrirApplication();
  await page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  await page.evaluate(
    async ({ nom, comptes, uid, theme }) => {
      const base = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(nom);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      await new Promise((ok, ko) => {
        const t = base.transaction('comptes', 'readwrite');
        for (const c of comptes) {
          t.objectStore('comptes').put({
            id: `id-${c.identifiant}`,
            identifiant: c.identifiant,
            nom_affiche: c.identifiant,
            nom_complet: `Nom ${c.identifiant}`,
            role: c.role,
            sel_hex: '00'.repeat(16),
            pin_hash_hex: '00'.repeat(32),
            actif: true,
            cree_le: '2026-01-01T00:00:00.000Z',
          });
        }
        t.oncomplete = ok;
        t.onerror = () => ko(t.error);
      });
      base.close();
      if (uid) sessionStorage.setItem('zorvel-session-uid', `id-${uid}`);
      if (theme) localStorage.setItem('zorvel-theme', theme);
    },
    { nom: BASE, comptes, uid, theme },
  );
  enregistreur.appels.length = 0;
  await page.reload();
  if (uid) await attendreCadre();
}

const PROPRIETAIRE = [{ identifiant: 'chef', role: 'proprietaire' }];

describe('démarrage du propriétaire', () => {
  it('l’état de l’hôte est demandé une fois, avec {}, et l’hôte n’est jamais démarré', async () => {
    await semer(PROPRIETAIRE, 'chef');
    expect(await ecran()).toBe('accueil');
    // Long enough for a two-second cycle to have run, had the host been reported running.
    await page.waitForTimeout(2_500);
    const noms = enregistreur.appels.map((a) => a.nom);
    expect(enregistreur.appels.filter((a) => a.nom === 'etat_serveur_wifi')).toEqual([{ nom: 'etat_serveur_wifi', args: {} }]);
    expect(noms).not.toContain('demarrer_serveur_wifi');
    expect(noms).not.toContain('tirer_mutations_wifi');
  });

  it('deux demandes en attente : seule la première dans le bandeau ; accepter passe à la suivante', async () => {
    const demande = (id: string, nom: string, role: string, appareil: string) => ({
      id,
      code: '123456',
      collaborateur_id: `c-${id}`,
      identifiant: nom.toLowerCase(),
      nom_complet: nom,
      role,
      device_label: appareil,
      statut: 'en_attente',
      cree_le_ms: Date.now(),
    });
    const etat = (demandes: unknown[]) =>
      JSON.stringify({ actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], demandes, revision: 2 });
    const deux = [demande('d1', 'Awa Kouba', 'operateur', 'Tablette test'), demande('d2', 'Bruno Mba', 'lecteur', 'Téléphone Android')];
    enregistreur.repondre = (nom, args) => {
      if (nom === 'etat_serveur_wifi') return etat(deux);
      if (nom === 'decider_demande_wifi' && args.demandeId === 'd1' && args.accepter === true) return etat(deux.slice(1));
      return undefined;
    };
    await semer(PROPRIETAIRE, 'chef');
    const bandeau = page.getByTestId('banniere-demandes-wifi');
    await bandeau.waitFor();
    expect(await bandeau.locator('span').first().textContent()).toBe("Awa Kouba (Opérateur · Tablette test) demande à rejoindre l'équipe");
    expect(await bandeau.locator('strong').textContent()).toBe('Awa Kouba');
    expect(await page.getByTestId('banniere-demandes-wifi').count()).toBe(1);
    for (const largeur of [390, 1280]) {
      await page.setViewportSize({ width: largeur, height: 844 });
      await page.screenshot({ path: `${CAPTURES}/racine-demande-wifi-${largeur}.png` });
    }

    await page.getByTestId('btn-accepter-demande-wifi').click();
    await expect.poll(() => bandeau.locator('strong').textContent()).toBe('Bruno Mba');
    expect(enregistreur.appels.filter((a) => a.nom === 'decider_demande_wifi')).toEqual([
      { nom: 'decider_demande_wifi', args: { demandeId: 'd1', accepter: true } },
    ]);
  });
});

describe('les droits de chaque rôle', () => {
  const ROLES = [
    { identifiant: 'chef', role: 'proprietaire', parametres: true, equipe: true, journal: true },
    { identifiant: 'bruno', role: 'gestionnaire', parametres: false, equipe: false, journal: true },
    { identifiant: 'awa', role: 'operateur', parametres: false, equipe: false, journal: false },
    { identifiant: 'zoe', role: 'lecteur', parametres: false, equipe: false, journal: false },
  ];

  it('réglages, Équipe, journal, entrées des tiroirs et verrouillage selon le rôle', async () => {
    await page.setViewportSize({ width: 800, height: 900 });
    await semer(ROLES, null);
    for (const r of ROLES) {
      await page.evaluate((uid) => sessionStorage.setItem('zorvel-session-uid', uid), `id-${r.identifiant}`);
      await page.reload();
      await attendreCadre();
      const vu = async (id: string) => (await page.getByTestId(id).count()) === 1;
      expect(
        { role: r.role, parametres: await vu('bouton-parametres'), equipe: await vu('nav-equipe'), journal: await vu('nav-journal') },
      ).toEqual({ role: r.role, parametres: r.parametres, equipe: r.equipe, journal: r.journal });
      expect(await vu('nav-mises-a-jour')).toBe(true);

      await page.getByTestId('bouton-menu-mobile').click();
      const tiroir = page.getByTestId('drawer-modules');
      const textes = await tiroir.locator('.zorvel-menu-item').allTextContents();
      expect({ role: r.role, parametres: textes.includes('Paramètres'), equipe: textes.includes('Équipe & Wi-Fi'), journal: textes.includes('Journal SHA-256') }).toEqual({
        role: r.role,
        parametres: r.parametres,
        equipe: r.equipe,
        journal: r.journal,
      });
      expect(textes).toContain('Verrouiller la session');
      await page.getByTestId('fermer-drawer-modules').click();

      const verrou = page.getByTestId('bouton-verrouiller');
      expect([await verrou.getAttribute('aria-label'), await verrou.getAttribute('title')]).toEqual([
        'Verrouiller la session',
        `Verrouiller (${r.identifiant})`,
      ]);
    }
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('porte-verrouillage').waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem('zorvel-session-uid'))).toBeNull();
  });
});

describe('les mises en page', () => {
  it('à 390 px : barre du bas, « Plus » ferme le tiroir des modules, barre contextuelle sur Aide seulement', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await semer(PROPRIETAIRE, 'chef');
    const visible = (id: string) => page.getByTestId(id).isVisible();
    expect(await visible('barre-navigation-bas')).toBe(true);
    expect(await page.getByTestId('barre-contextuelle-ecran').count()).toBe(0);
    expect(await page.getByTestId('btn-retour-header').count()).toBe(0);
    expect(await page.locator('.zorvel-sidebar').isVisible()).toBe(false);
    // The header's title is fitted to one line on a phone, once the frame's code has loaded.
    const titre = page.getByTestId('titre-app-header');
    await expect.poll(() => titre.evaluate((h) => h.style.fontSize)).toMatch(/^\d+(\.\d+)?px$/);
    expect(await titre.evaluate((h) => h.scrollWidth <= h.clientWidth + 1)).toBe(true);

    await page.getByTestId('bouton-menu-mobile').click();
    expect(await visible('drawer-modules')).toBe(true);
    await page.getByTestId('btn-nav-plus').click();
    expect(await page.getByTestId('drawer-modules').count()).toBe(0);
    expect(await visible('drawer-plus')).toBe(true);
    expect(await page.getByTestId('btn-nav-plus').getAttribute('class')).toBe('zorvel-nav-btn actif');

    await page.getByTestId('drawer-plus').getByRole('button', { name: 'Aide', exact: true }).click();
    expect(await ecran()).toBe('aide');
    const barre = page.getByTestId('barre-contextuelle-ecran');
    expect(await barre.isVisible()).toBe(true);
    expect(await barre.locator('.zorvel-ctx-title').textContent()).toBe('Aide interactive');
    expect(await page.getByTestId('barre-navigation-bas').isVisible()).toBe(false);
    await page.getByTestId('btn-accueil-contextuel').click();
    expect(await ecran()).toBe('accueil');
  });

  it('à 1280 px : la barre latérale se replie et revient', async () => {
    await semer(PROPRIETAIRE, 'chef');
    const laterale = page.locator('.zorvel-sidebar');
    expect(await laterale.isVisible()).toBe(true);
    // An aside named as the main navigation, the navigation landmark of its entries inside it.
    expect(await laterale.evaluate((a) => [a.tagName, a.getAttribute('aria-label')])).toEqual(['ASIDE', 'Navigation principale']);
    expect(await page.getByRole('complementary', { name: 'Navigation principale' }).getByRole('navigation', { name: 'Navigation principale' }).getByTestId('nav-module1').isVisible()).toBe(true);
    expect(await page.getByTestId('barre-navigation-bas').isVisible()).toBe(false);
    expect(await page.locator('.zorvel-header-pill').isVisible()).toBe(true);
    expect(await page.getByTestId('titre-app-header').evaluate((h) => h.style.fontSize)).toBe('');
    await page.getByRole('button', { name: 'Masquer menu' }).click();
    expect(await laterale.getAttribute('class')).toBe('zorvel-sidebar replie');
    expect(await laterale.isVisible()).toBe(false);
    await page.getByRole('button', { name: 'Afficher menu' }).click();
    expect(await laterale.isVisible()).toBe(true);
  });
});

describe('l’historique', () => {
  it('accueil → module2 → aide → formation : trois retours remontent, un quatrième garde la page', async () => {
    await semer(PROPRIETAIRE, 'chef');
    const adresse = page.url();
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('nav-aide').click();
    await page.getByTestId('nav-formation').click();
    expect(await ecran()).toBe('formation');
    expect(await page.getByTestId('nav-formation').getAttribute('class')).toBe('zorvel-nav-btn actif');
    for (const attendu of ['aide', 'module', 'accueil']) {
      await page.evaluate(() => history.back());
      await expect.poll(ecran).toBe(attendu);
    }
    await page.evaluate(() => history.back());
    await page.waitForTimeout(300);
    expect(await ecran()).toBe('accueil');
    expect(page.url()).toBe(adresse);
    expect(await page.getByTestId('cadre-application').count()).toBe(1);
  });
});

describe('une base qui échoue une fois', () => {
  it('l’erreur et « Réessayer », qui rouvre la base et démarre', async () => {
    await page.addInitScript(() => {
      const ouvrir = IDBFactory.prototype.open;
      let echecs = 0;
      IDBFactory.prototype.open = function (this: IDBFactory, ...args: Parameters<IDBFactory['open']>) {
        if (echecs++ === 0) throw new DOMException('Disque indisponible', 'InvalidStateError');
        return ouvrir.apply(this, args);
      };
    });
    await ouvrirApplication();
    const alerte = page.getByRole('alert');
    await alerte.waitFor({ timeout: 30_000 });
    expect(await alerte.textContent()).toMatch(/^Impossible de lire les données de cet appareil : .*Disque indisponible/);
    await page.getByRole('button', { name: 'Réessayer' }).click();
    await page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  });
});

describe('captures', () => {
  it('cadre, tiroirs et verrouillage à 390, 800 et 1280 px, clair et sombre', async () => {
    await semer(PROPRIETAIRE, 'chef');
    for (const theme of ['clair', 'sombre'] as const) {
      await page.evaluate((t) => {
        localStorage.setItem('zorvel-theme', t);
        sessionStorage.setItem('zorvel-session-uid', 'id-chef');
      }, theme);
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.reload();
      await attendreCadre();
      expect(await page.getAttribute('html', 'data-theme')).toBe(theme);
      for (const [largeur, hauteur] of [
        [390, 844],
        [800, 900],
        [1280, 800],
      ] as const) {
        await page.setViewportSize({ width: largeur, height: hauteur });
        await page.waitForTimeout(150);
        await page.screenshot({ path: `${CAPTURES}/racine-accueil-${largeur}-${theme}.png` });
        if (largeur < 1024) {
          await page.getByTestId(largeur < 640 ? 'btn-nav-plus' : 'bouton-menu-mobile').click();
          await page.screenshot({ path: `${CAPTURES}/racine-tiroir-${largeur}-${theme}.png` });
          await page.keyboard.press('Escape');
          expect(await page.locator('.zorvel-menu-panel').count()).toBe(0);
        }
      }
      await page.getByTestId('nav-aide').click();
      await page.screenshot({ path: `${CAPTURES}/racine-aide-1280-${theme}.png` });
      await page.setViewportSize({ width: 390, height: 844 });
      await page.waitForTimeout(150);
      await page.screenshot({ path: `${CAPTURES}/racine-aide-390-${theme}.png` });

      await page.getByTestId('bouton-verrouiller').click();
      await page.getByTestId('porte-verrouillage').waitFor();
      for (const largeur of [390, 1280]) {
        await page.setViewportSize({ width: largeur, height: 844 });
        await page.waitForTimeout(150);
        await page.screenshot({ path: `${CAPTURES}/racine-verrouillage-${largeur}-${theme}.png`, fullPage: true });
      }
    }
  });
});
