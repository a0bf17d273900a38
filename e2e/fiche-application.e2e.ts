// The record screen inside the built application: the real front end served by the native harness,
// the desktop bridge forwarding to it, the owner signed in. Saves reach the database and the journal;
// the root's back chain and navigation guard see the form.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import {
  ecrireLignes,
  ouvrirEnProprietaire as ouvrirEnProprietaireApplication,
  lireStore as lireStoreApplication,
} from './outils/application';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let dossier: string;

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-fiche-app-'));
  harnais = await demarrerHarnais({ env: { USERPROFILE: dossier, LOCALAPPDATA: dossier } });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  page = nav.page;
  page.on('pageerror', (e) => console.error('[page]', e.message));
  await installerPontBureau(page, harnais.url);
  mkdirSync('e2e/captures', { recursive: true });
});
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 30_000 });

const lireStore = (store: string) => lireStoreApplication(page, store);

const ouvrirEnProprietaire = () => ouvrirEnProprietaireApplication(page, harnais.url);

const champ = (cle: string) => page.getByTestId(`champ-${cle}`);
const retourRacine = () => page.evaluate(() => window.dispatchEvent(new Event('zorvel-back')));

describe('écran des fiches dans l’application', () => {
  it('enregistre, modifie et journalise sous le compte; le retour et la garde de navigation voient le formulaire', async () => {
    await ouvrirEnProprietaire();
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('module-module1').waitFor({ timeout: 30_000 });

    await page.getByTestId('ajouter-module1').click();
    await champ('num_membre').fill('M-100');
    await champ('nom_entrepreneur').fill('Awa Kouba');
    await champ('entreprise_activite').fill('Kouba Sarl');
    await champ('quartier_ville').fill('Poto-Poto');
    await champ('telephone_membre').fill('06 000 00 00');
    await champ('cotisation_annuelle').fill('60000');

    // A changed form holds the frame's navigation, and the root's back opens the screen's dialog.
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('modal-protection-nav').waitFor();
    await page.getByRole('button', { name: 'Continuer la saisie' }).click();
    await retourRacine();
    await page.getByTestId('modal-protection-saisie').waitFor();
    await page.getByTestId('btn-enregistrer-quitter').click();
    await sonder(() => page.getByTestId('message-info-module').locator('span').textContent()).toBe('Enregistrement créé avec succès.');

    await page.getByTestId('modifier-ligne-module1').click();
    await champ('quartier_ville').fill('Bacongo');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => page.getByTestId('message-info-module').locator('span').textContent()).toBe('Modifications enregistrées.');

    const [fiche] = await lireStore('membres_farnolt');
    expect(fiche).toMatchObject({ num_membre: 'M-100', quartier_ville: 'Bacongo', version_enregistrement: 2, est_formation: false, est_exemple: false });
    const journal = (await lireStore('journal'))
      .filter((j) => String(j.cible).startsWith('membres_farnolt:'))
      .sort((a, b) => String(a.horodatage).localeCompare(String(b.horodatage)))
      .map((j) => [j.action, j.utilisateur, j.details]);
    expect(journal).toEqual([
      ['CREATION', 'chef', 'version=1'],
      ['MODIFICATION', 'chef', 'version=2'],
    ]);

    // Under the frame's header, on a phone and on a desktop.
    for (const [largeur, hauteur] of [
      [390, 844],
      [1280, 900],
    ]) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      await page.getByTestId('modifier-ligne-module1').or(page.getByTestId('btn-actions-ligne-module1')).first().waitFor();
      await page.getByTestId('ajouter-module1').click();
      await champ('num_membre').waitFor();
      await page.screenshot({ path: `e2e/captures/fiche-application-formulaire-${largeur}.png` });
      await page.getByTestId('btn-retour-vue-module').click();
      await page.getByTestId('ajouter-module1').waitFor();
    }

    // On the plain list the back request is the root's: it goes home.
    await retourRacine();
    await page.getByTestId('module-module1').waitFor({ state: 'detached' });
  });

  // Rows out of sight count an estimated height until drawn: the columns must still line up, and
  // coming back to the list must show the rows that were seen, with rows of one and of three lines.
  it('une longue liste : colonnes alignées, et retour aux mêmes lignes après une fiche ou un autre module', async () => {
    await page.setViewportSize({ width: 1280, height: 900 });
    const debut = Date.UTC(2026, 0, 1);
    await ecrireLignes(
      page,
      'membres_farnolt',
      Array.from({ length: 700 }, (_, i) => ({
        id: `long-${String(i).padStart(4, '0')}`,
        op_uuid: `op-long-${i}`,
        version_enregistrement: 1,
        cree_le: new Date(debut - i * 60_000).toISOString(),
        modifie_le: new Date(debut - i * 60_000).toISOString(),
        num_membre: `L-${String(i).padStart(4, '0')}`,
        nom_entrepreneur: `Membre ${String(i).padStart(4, '0')}`,
        entreprise_activite: i < 40 || i % 4 === 0 ? '' : 'Entreprise générale de bâtiment, de menuiserie et de transport',
        cotisation_annuelle: i,
        est_formation: false,
        est_exemple: false,
      })),
    );
    await page.getByTestId('nav-module1').click();
    const liste = page.getByTestId('liste-module1');
    await sonder(() => liste.locator('tbody tr').count()).toBe(701);
    const largeurs = (selecteur: string) =>
      liste.locator(selecteur).evaluateAll((cellules) => cellules.map((c) => Math.round(c.getBoundingClientRect().width)));
    expect(await largeurs('tbody tr:nth-child(600) td')).toEqual(await largeurs('thead th'));

    await page.evaluate(async () => {
      for (let y = 300; y <= 6000; y += 300) {
        window.scrollTo(0, y);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
    });
    const premiereVisible = () =>
      page.evaluate(() => {
        const bas = document.querySelector('header')?.getBoundingClientRect().bottom ?? 0;
        const tr = [...document.querySelectorAll('[data-testid="liste-module1"] tbody tr')].find(
          (l) => l.getBoundingClientRect().bottom > bas,
        );
        return tr?.children[1].textContent;
      });
    const vue = await premiereVisible();
    expect(vue).toMatch(/^L-0\d{3}$/);

    // A record opened from there (a click where the list is, without scrolling it), then back.
    const ouvrir = liste.getByRole('row').filter({ hasText: vue! }).getByRole('button', { name: 'Ouvrir' });
    await ouvrir.evaluate((bouton: HTMLElement) => bouton.click());
    await page.getByTestId('btn-retour-vue-module').click();
    await sonder(premiereVisible).toBe(vue);

    // Another module, then this one again from the side bar.
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('module-module2').waitFor();
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('module-module1').waitFor();
    await sonder(premiereVisible).toBe(vue);

    // A phone is slower than this machine: with the processor slowed six times, the rows arrive and
    // are drawn over many more frames, and the row seen still comes back.
    const cdp = await nav.contexte.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 6 });
    try {
      await ouvrir.evaluate((bouton: HTMLElement) => bouton.click());
      await page.getByTestId('btn-retour-vue-module').click();
      await sonder(premiereVisible).toBe(vue);
      await page.getByTestId('nav-module2').click();
      await page.getByTestId('module-module2').waitFor();
      await page.getByTestId('nav-module1').click();
      await page.getByTestId('module-module1').waitFor();
      await sonder(premiereVisible).toBe(vue);
    } finally {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      await cdp.detach();
    }
  });
});
