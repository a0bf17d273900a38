// The record screen inside the built application: the real front end served by the native harness,
// the desktop bridge forwarding to it, the owner signed in. Saves reach the database and the journal;
// the root's back chain and navigation guard see the form.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { ouvrirEnProprietaire as ouvrirEnProprietaireApplication, lireStore as lireStoreApplication } from './outils/application';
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

const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 20_000 });

const lireStore = (store: string) => lireStoreApplication(page, store);

const ouvrirEnProprietaire = () => ouvrirEnProprietaireApplication(page, harnais.url);

const champ = (cle: string) => page.getByTestId(`champ-${cle}`);
const retourRacine = () => page.evaluate(() => window.dispatchEvent(new Event('zorvel-back')));

describe('écran des fiches dans l’application', () => {
  it('enregistre, modifie et journalise sous le compte; le retour et la garde de navigation voient le formulaire', async () => {
    await ouvrirEnProprietaire();
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('module-module1').waitFor({ timeout: 20_000 });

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
});
