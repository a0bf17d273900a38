// Navigation and back handling in Chromium: history back through the screens without ever leaving
// the page, the join path's normal history, the viewer and the held navigation on the back chain,
// the mobile shell's back button, and the phone and keyboard watchers.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let nav: Navigateur;
beforeAll(async () => {
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

const ecran = () => nav.page.getByTestId('ecran-courant').textContent();
const clic = (id: string) => nav.page.getByTestId(id).click();
const marqueur = () => nav.page.evaluate(() => (window as unknown as Record<string, unknown>).__marqueurPage);
const modale = () => nav.page.getByTestId('modal-protection-nav');

async function charger(page = 'navigation.html') {
  await nav.page.goto(`${serveur.url}/e2e/pages/${page}`);
  await nav.page.getByTestId('ecran-courant').waitFor({ timeout: 30_000 });
}

async function retourHistorique(attendu: string) {
  await nav.page.evaluate(() => history.back());
  await expect.poll(ecran).toBe(attendu);
}

describe('la navigation dans Chromium', () => {
  it('trois retours d’historique remontent les écrans ; un quatrième garde la page, son adresse et son état', async () => {
    await charger();
    const adresse = nav.page.url();
    const avant = await marqueur();
    await clic('ouvrir-module2');
    await clic('ouvrir-aide');
    await clic('ouvrir-formation');
    expect(await ecran()).toBe('formation');
    await retourHistorique('aide');
    await retourHistorique('module:module2');
    await retourHistorique('accueil');
    expect(await nav.page.getByTestId('chargements').textContent()).toBe('aide,formation,accueil');
    await nav.page.evaluate(() => history.back());
    // Give a page unload the time to happen, then check it did not.
    await nav.page.waitForTimeout(300);
    expect(await ecran()).toBe('accueil');
    expect(nav.page.url()).toBe(adresse);
    expect(await marqueur()).toBe(avant);
    expect(await nav.page.evaluate(() => history.state)).toEqual({ zorvelGuard: 1 });
  });

  it('sur le chemin d’adhésion, le retour quitte la page comme ailleurs', async () => {
    await charger();
    const precedente = nav.page.url();
    await charger('rejoindre-equipe.html');
    await clic('ouvrir-aide');
    await nav.page.evaluate(() => history.back());
    await nav.page.waitForURL(precedente);
  });

  it('un visualiseur qui annule « zorvel-back-viewer » arrête la chaîne', async () => {
    await charger();
    await clic('ouvrir-aide');
    await clic('ouvrir-visualiseur');
    await nav.page.evaluate(() => history.back());
    await expect.poll(() => nav.page.getByTestId('visualiseur-a4-interne').count()).toBe(0);
    expect(await ecran()).toBe('aide');
    expect(await nav.page.evaluate(() => (window as unknown as Record<string, unknown>).__zorvelBackHandled)).toBe(true);
    await clic('retour');
    await expect.poll(ecran).toBe('accueil');
  });

  it('une navigation tenue : le retour la lâche, « Continuer la saisie » garde le formulaire, « Quitter sans enregistrer » l’exécute', async () => {
    await charger();
    await clic('ouvrir-module2');
    await clic('modifier-formulaire');
    await clic('ouvrir-aide');
    await modale().waitFor();
    expect(await modale().getAttribute('aria-label')).toBe('Quitter le formulaire en cours');
    expect(await modale().getAttribute('aria-modal')).toBe('true');
    expect(await modale().getByRole('heading').textContent()).toBe('Modifications non enregistrées');

    await nav.page.evaluate(() => history.back());
    await expect.poll(() => modale().count()).toBe(0);
    expect(await ecran()).toBe('module:module2');
    expect(await nav.page.getByTestId('vue-module').textContent()).toBe('formulaire');

    await clic('ouvrir-aide');
    await modale().getByRole('button', { name: 'Continuer la saisie' }).click();
    await expect.poll(() => modale().count()).toBe(0);
    expect(await nav.page.getByTestId('vue-module').textContent()).toBe('formulaire');

    await clic('ouvrir-aide');
    // The safe choice has the focus; Tab stays within the dialog.
    expect(await nav.page.evaluate(() => document.activeElement?.textContent)).toBe('Continuer la saisie');
    await nav.page.keyboard.press('Tab');
    await nav.page.keyboard.press('Tab');
    expect(await nav.page.evaluate(() => document.activeElement?.textContent)).toBe('Continuer la saisie');
    await modale().getByRole('button', { name: 'Quitter sans enregistrer' }).click();
    await expect.poll(ecran).toBe('aide');
    // Back from there returns to the module's list, not to the abandoned form.
    await clic('retour');
    await expect.poll(ecran).toBe('module:module2');
    expect(await nav.page.getByTestId('vue-module').textContent()).toBe('liste');
  });

  it('un lecteur qui demande le journal reste où il est', async () => {
    await nav.page.goto(`${serveur.url}/e2e/pages/navigation.html?role=lecteur`);
    await clic('ouvrir-aide');
    await clic('ouvrir-journal');
    await nav.page.waitForTimeout(100);
    expect(await ecran()).toBe('aide');
    expect(await nav.page.getByTestId('pile').textContent()).toBe('1');
  });
});

describe('le bouton retour du shell mobile', () => {
  it('entre dans la chaîne de retour', async () => {
    const mobile = await ouvrirChromium({ largeur: 390, hauteur: 844, tactile: true });
    try {
      await mobile.page.addInitScript(() => {
        const w = window as unknown as Record<string, unknown>;
        w.__abonnements = 0;
        w.Capacitor = {
          isNativePlatform: () => true,
          Plugins: {
            App: {
              addListener: (nom: string, f: () => void) => {
                if (nom === 'backButton') {
                  w.__retourMobile = f;
                  w.__abonnements = (w.__abonnements as number) + 1;
                }
                return Promise.resolve({ remove: () => (w.__abonnements = (w.__abonnements as number) - 1) });
              },
            },
          },
        };
      });
      await mobile.page.goto(`${serveur.url}/e2e/pages/navigation.html`);
      const ecranMobile = () => mobile.page.getByTestId('ecran-courant').textContent();
      await mobile.page.getByTestId('ouvrir-module2').tap();
      await mobile.page.getByTestId('ouvrir-formation').tap();
      await expect.poll(() => mobile.page.evaluate(() => (window as unknown as Record<string, unknown>).__abonnements)).toBe(1);
      await mobile.page.evaluate(() => ((window as unknown as Record<string, () => void>).__retourMobile)());
      await expect.poll(ecranMobile).toBe('module:module2');
      await mobile.page.evaluate(() => ((window as unknown as Record<string, () => void>).__retourMobile)());
      await expect.poll(ecranMobile).toBe('accueil');
    } finally {
      await mobile.fermer();
    }
  });
});

describe('les surveillances du téléphone et du clavier', () => {
  it('le titre tient sur une ligne sur téléphone et reprend sa taille au-delà', async () => {
    await nav.page.setViewportSize({ width: 390, height: 844 });
    await charger();
    const titre = nav.page.getByTestId('titre-app-header');
    await expect.poll(() => nav.page.getByTestId('telephone').textContent()).toBe('true');
    await expect.poll(() => titre.evaluate((e) => e.style.fontSize)).not.toBe('');
    const mesure = await titre.evaluate((e) => ({ taille: parseFloat(e.style.fontSize), deborde: e.scrollWidth > e.clientWidth + 1 }));
    expect(mesure.taille).toBeGreaterThanOrEqual(10);
    expect(mesure.taille).toBeLessThan(16.5);
    expect(mesure.deborde).toBe(false);
    expect(await nav.page.evaluate(() => document.documentElement.classList.contains('zorvel-apk-phone'))).toBe(true);
    await nav.page.setViewportSize({ width: 1280, height: 900 });
    await expect.poll(() => titre.evaluate((e) => e.style.fontSize)).toBe('');
    expect(await nav.page.evaluate(() => document.documentElement.classList.contains('zorvel-apk-phone'))).toBe(false);
  });

  it('zorvel-kb-open suit le champ focalisé sur téléphone, 40 ms après la sortie, jamais au-delà de 639 px', async () => {
    await nav.page.setViewportSize({ width: 390, height: 844 });
    await charger();
    const ouvert = () => nav.page.evaluate(() => document.documentElement.classList.contains('zorvel-kb-open'));
    await nav.page.getByTestId('saisie-texte').focus();
    expect(await ouvert()).toBe(true);
    // From one field to the next the class stays: the pending removal is cancelled.
    const suite = await nav.page.evaluate(async () => {
      (document.querySelector('[data-testid="saisie-zone"]') as HTMLElement).focus();
      await new Promise((ok) => setTimeout(ok, 80));
      return document.documentElement.classList.contains('zorvel-kb-open');
    });
    expect(suite).toBe(true);
    // A check box brings up no keyboard.
    await nav.page.getByTestId('case').focus();
    expect(await ouvert()).toBe(false);
    // Leaving a field: the class goes, but not at once (the next field's focus would come first).
    const sortie = await nav.page.evaluate(async () => {
      (document.querySelector('[data-testid="saisie-texte"]') as HTMLElement).focus();
      (document.activeElement as HTMLElement).blur();
      const juste = document.documentElement.classList.contains('zorvel-kb-open');
      await new Promise((ok) => setTimeout(ok, 80));
      return [juste, document.documentElement.classList.contains('zorvel-kb-open')];
    });
    expect(sortie).toEqual([true, false]);
    await nav.page.setViewportSize({ width: 800, height: 900 });
    await nav.page.getByTestId('saisie-texte').focus();
    expect(await ouvert()).toBe(false);
    await nav.page.setViewportSize({ width: 1280, height: 900 });
  });
});
