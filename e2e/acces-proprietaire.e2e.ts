// The owner's gate in Chromium: first run, the lock screen and automatic locking, on a test page
// that wires them as the root component does (fresh database and storages for each test).
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createHash, pbkdf2Sync } from 'node:crypto';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let nav: Navigateur;
let page: Page;
const MINUTE = 60_000;

beforeAll(async () => {
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 800 });
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

const url = () => `${serveur.url}/e2e/pages/acces.html`;

async function ouvrir(p: Page) {
  await p.goto(url());
  await p.waitForFunction(() => window.essai !== undefined, undefined, { timeout: 30_000 });
}

/** Every test starts from a device that has never been set up. */
beforeEach(async () => {
  await nav.page.close().catch(() => undefined);
  page = await nav.contexte.newPage();
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await ouvrir(page);
  await page.evaluate(async () => {
    await window.essai.magasin.baseLocale.delete();
    localStorage.clear();
    sessionStorage.clear();
  });
  // The deleted database is closed in this page: the next page load opens a new one.
  await ouvrir(page);
  nav.page = page;
});

/** Accounts seeded as the assistant and the Équipe screen write them, with real hashes. */
async function semerComptes(comptes: { identifiant: string; role: string; actif: boolean; pin: string }[]) {
  await page.evaluate(async (liste) => {
    const { magasin, hacherPbkdf2 } = window.essai;
    for (const [i, c] of liste.entries()) {
      const sel = magasin.aleatoireHex(16);
      await magasin.baseLocale.comptes.put({
        id: `compte-${i}`,
        identifiant: c.identifiant,
        nom_affiche: c.identifiant,
        nom_complet: `Nom ${c.identifiant}`,
        role: c.role,
        sel_hex: sel,
        pin_hash_hex: await hacherPbkdf2(c.pin, sel),
        actif: c.actif,
        cree_le: new Date().toISOString(),
      });
    }
  }, comptes);
}

const lireBase = () =>
  page.evaluate(async () => {
    const b = window.essai.magasin.baseLocale;
    return {
      comptes: (await b.comptes.toArray()) as Record<string, unknown>[],
      structure: (await b.parametres.get('structure'))?.valeur as Record<string, unknown> | undefined,
      journal: await b.journal.toArray(),
      uid: sessionStorage.getItem('zorvel-session-uid'),
      brouillon: localStorage.getItem('zorvel-assistant-draft-v1'),
    };
  });

describe('premier démarrage', () => {
  it('créer tout de suite avec 123456 : un compte, sa structure, INITIALISATION, puis accueil', async () => {
    await ouvrir(page);
    await page.getByTestId('champ-pin').fill('123456');
    await page.getByTestId('bouton-creer-proprietaire').dblclick();
    await page.getByTestId('cadre').waitFor({ timeout: 30_000 });
    expect(await page.getByTestId('cadre').getAttribute('data-ecran')).toBe('accueil');

    const base = await lireBase();
    expect(base.comptes).toHaveLength(1);
    const c = base.comptes[0] as { id: string; sel_hex: string; pin_hash_hex: string; identifiant: string; role: string };
    expect([c.identifiant, c.role]).toEqual(['proprietaire', 'proprietaire']);
    expect(c.pin_hash_hex).toBe(pbkdf2Sync('123456', Buffer.from(c.sel_hex, 'hex'), 600_000, 32, 'sha256').toString('hex'));
    expect(base.structure).toMatchObject({
      nomOrganisme: 'Mon Entreprise',
      villeSignature: 'Brazzaville',
      signataireFonction: 'Le Directeur',
      paysCode: 'CG',
      devise: 'FCFA',
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
    });
    expect(base.journal).toHaveLength(1);
    const e = base.journal[0];
    expect([e.utilisateur, e.action, e.cible, e.details]).toEqual(['proprietaire', 'INITIALISATION', 'appareil_maitre', 'Mon Entreprise']);
    const texte = [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
    expect(e.hash_precedent).toBe('0'.repeat(64));
    expect(e.hash_courant).toBe(createHash('sha256').update(texte, 'utf8').digest('hex'));
    expect(base.uid).toBe(c.id);
    expect(base.brouillon).toBeNull();
  });

  it('erreurs gardant les valeurs ; rechargée à l’étape 2 : valeurs revenues, PIN vide ; RDC → CDF', async () => {
    await ouvrir(page);
    await page.getByTestId('champ-identifiant').fill('');
    await page.getByTestId('champ-pin').fill('12345');
    await page.getByTestId('bouton-creer-proprietaire').click();
    expect(await page.getByRole('alert').textContent()).toBe("L'identifiant Propriétaire est obligatoire.");
    await page.getByTestId('champ-identifiant').fill('  Chef Awa ');
    await page.getByTestId('bouton-creer-proprietaire').click();
    expect(await page.getByRole('alert').textContent()).toBe('Le code PIN doit comporter exactement 6 chiffres.');
    expect(await page.getByTestId('champ-pin').inputValue()).toBe('12345');

    await page.getByTestId('champ-pays').selectOption('CD');
    await page.getByRole('button', { name: 'Configurer ma structure' }).click();
    await page.getByLabel('Nom de votre structure').fill('Club Élan');
    await page.getByLabel('Fonction du signataire').fill('');
    await page.reload();
    await page.getByLabel('Nom de votre structure').waitFor();
    expect(await page.getByLabel('Nom de votre structure').inputValue()).toBe('Club Élan');
    expect(await page.getByLabel('Fonction du signataire').inputValue()).toBe('');
    await page.getByRole('button', { name: 'Précédent' }).click();
    expect(await page.getByTestId('champ-identifiant').inputValue()).toBe('  Chef Awa ');
    expect(await page.getByTestId('champ-pin').inputValue()).toBe('');
    await page.getByTestId('champ-pin').pressSequentially('98a7654321');
    expect(await page.getByTestId('champ-pin').inputValue()).toBe('987654');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await page.getByTestId('cadre').waitFor({ timeout: 30_000 });
    const base = await lireBase();
    expect(base.comptes[0]).toMatchObject({ identifiant: 'Chef Awa' });
    expect(base.structure).toMatchObject({ nomOrganisme: 'Club Élan', devise: 'CDF', signataireFonction: 'Le Responsable' });
  });
});

describe('écran de verrouillage', () => {
  it('mauvais PIN, puis le bon ; un nouvel onglet demande le PIN ; le bouton verrouille', async () => {
    await semerComptes([{ identifiant: 'Chef', role: 'proprietaire', actif: true, pin: '123456' }]);
    await ouvrir(page);
    await page.getByTestId('ecran-connexion').waitFor();
    expect(await page.getByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.').count()).toBe(1);
    expect(await page.getByTestId('login-identifiant').evaluate((e) => e.tagName)).toBe('INPUT');
    await page.getByTestId('login-pin').fill('654321');
    await page.getByTestId('login-pin').press('Enter');
    expect(await page.getByRole('alert').textContent({ timeout: 30_000 })).toBe('Code PIN incorrect. Veuillez réessayer.');
    expect(await page.getByTestId('login-pin').inputValue()).toBe('');
    const points = page.locator('.zorvel-pin-dots');
    expect(await points.getAttribute('data-etat')).toBe('erreur');
    expect(await page.getByRole('status').textContent()).toBe('Code PIN erroné — saisissez vos 6 chiffres');
    await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: '1', exact: true }).click();
    expect(await points.getAttribute('data-etat')).toBe('saisie');
    expect(await page.getByRole('alert').count()).toBe(0);
    await page.getByTestId('login-identifiant').fill('cHEF');
    await page.getByTestId('login-pin').fill('123456');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.getByTestId('cadre').waitFor({ timeout: 30_000 });
    expect(await page.getByTestId('cadre').getAttribute('data-ecran')).toBe('accueil');

    // A reload keeps the tab unlocked; another tab has its own session storage.
    await page.reload();
    await page.getByTestId('cadre').waitFor();
    const onglet = await nav.contexte.newPage();
    await ouvrir(onglet);
    await onglet.getByTestId('ecran-connexion').waitFor();
    expect(await onglet.getByText('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.').count()).toBe(1);
    await onglet.close();

    await page.getByTestId('bouton-verrouiller').click();
    await page.getByText('Session verrouillée manuellement.').waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem('zorvel-session-uid'))).toBeNull();
  });

  it('deux comptes actifs : un sélecteur, le propriétaire d’abord ; un compte retiré saisi à la main est refusé', async () => {
    await semerComptes([
      { identifiant: 'zoe', role: 'lecteur', actif: true, pin: '111111' },
      { identifiant: 'chef', role: 'proprietaire', actif: true, pin: '123456' },
    ]);
    await ouvrir(page);
    const selecteur = page.getByTestId('login-identifiant');
    await selecteur.waitFor();
    expect(await selecteur.evaluate((e) => e.tagName)).toBe('SELECT');
    expect(await selecteur.locator('option').allTextContents()).toEqual(['Nom chef (chef)', 'Nom zoe (zoe)']);
    // Any account of the device may unlock it.
    await selecteur.selectOption('zoe');
    await page.getByTestId('login-pin').fill('111111');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.getByTestId('cadre').waitFor({ timeout: 30_000 });

    await page.evaluate(() => window.essai.magasin.baseLocale.comptes.update('compte-0', { actif: false }));
    await page.evaluate(() => sessionStorage.clear());
    await ouvrir(page);
    const champ = page.getByTestId('login-identifiant');
    await champ.waitFor();
    expect(await champ.evaluate((e) => e.tagName)).toBe('INPUT');
    await champ.fill('ZOE');
    await page.getByTestId('login-pin').fill('111111');
    await page.getByTestId('bouton-deverrouiller').click();
    expect(await page.getByRole('alert').textContent()).toBe('Ce compte a été révoqué par le Propriétaire.');
  });
});

describe('verrouillage automatique (horloge simulée)', () => {
  async function ouvrirDeverrouille() {
    await semerComptes([{ identifiant: 'chef', role: 'proprietaire', actif: true, pin: '123456' }]);
    await page.clock.install();
    await ouvrir(page);
    await page.getByTestId('login-pin').fill('123456');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.getByTestId('cadre').waitFor({ timeout: 30_000 });
  }
  const visibilite = (etat: 'hidden' | 'visible') =>
    page.evaluate((e) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => e });
      document.dispatchEvent(new Event('visibilitychange'));
    }, etat);

  it('une touche toutes les 5 minutes garde ouvert ; 15 minutes sans rien verrouillent', async () => {
    await ouvrirDeverrouille();
    for (let i = 0; i < 4; i++) {
      await page.clock.runFor(5 * MINUTE);
      await page.keyboard.press('Shift');
    }
    expect(await page.getByTestId('cadre').count()).toBe(1);
    await page.clock.runFor(15 * MINUTE);
    await page.getByText("Verrouillage automatique après 15 minutes d'inactivité.").waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem('zorvel-session-uid'))).toBeNull();
  });

  it('caché 14 minutes : ouvert ; caché 15 minutes : le texte de l’arrière-plan', async () => {
    await ouvrirDeverrouille();
    await visibilite('hidden');
    await page.clock.runFor(14 * MINUTE);
    await visibilite('visible');
    await page.keyboard.press('Shift');
    expect(await page.getByTestId('cadre').count()).toBe(1);

    // Background timers may be held back: only the return sees the time that passed.
    await visibilite('hidden');
    const maintenant = await page.evaluate(() => Date.now());
    await page.clock.setSystemTime(maintenant + 15 * MINUTE);
    await visibilite('visible');
    await page.getByText('Verrouillage automatique après 15 minutes en arrière-plan.').waitFor();
  });
});

describe('captures (390 et 1280 px, clair et sombre)', () => {
  it('assistant aux deux étapes et écran de verrouillage en erreur', async () => {
    for (const theme of ['clair', 'sombre'] as const) {
      for (const largeur of [390, 1280]) {
        await page.setViewportSize({ width: largeur, height: largeur < 640 ? 844 : 800 });
        await page.evaluate(async () => {
          await window.essai.magasin.baseLocale.comptes.clear();
          localStorage.removeItem('zorvel-assistant-draft-v1');
        });
        await ouvrir(page);
        const appliquer = () => page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
        await appliquer();
        await page.getByTestId('champ-pin').fill('12345');
        await page.getByTestId('bouton-creer-proprietaire').click();
        await page.screenshot({ path: `e2e/captures/assistant-1-${largeur}-${theme}.png`, fullPage: true });
        await page.getByRole('button', { name: 'Configurer ma structure' }).click();
        await page.getByLabel('Nom de votre structure').fill('Club des entrepreneurs de Poto-Poto');
        await page.screenshot({ path: `e2e/captures/assistant-2-${largeur}-${theme}.png`, fullPage: true });

        await semerComptes([
          { identifiant: 'proprietaire', role: 'proprietaire', actif: true, pin: '123456' },
          { identifiant: 'awa_mbemba', role: 'operateur', actif: true, pin: '111111' },
        ]);
        await page.evaluate((t) => localStorage.setItem('zorvel-theme', t), theme);
        await ouvrir(page);
        await page.getByTestId('login-pin').fill('654321');
        await page.getByTestId('bouton-deverrouiller').click();
        await page.getByRole('alert').waitFor({ timeout: 30_000 });
        await page.screenshot({ path: `e2e/captures/verrouillage-erreur-${largeur}-${theme}.png`, fullPage: true });
        await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: '4', exact: true }).click();
        await page.getByTestId('clavier-pin-tactile').getByRole('button', { name: '2', exact: true }).click();
        await page.screenshot({ path: `e2e/captures/verrouillage-${largeur}-${theme}.png`, fullPage: true });
        // Nothing may spill sideways on a phone.
        expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
      }
    }
  });
});
