// The record screen inside the built application: the real front end served by the native harness,
// the desktop bridge forwarding to it, the owner signed in. Saves reach the database and the journal;
// the root's back chain and navigation guard see the form.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

const BASE = 'zorvel_com_zorvel_farnolt';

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
});
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 20_000 });

/** Reads a store of the application's database from the page. */
const lireStore = (store: string) =>
  page.evaluate(
    async ({ nom, store }) => {
      const base = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(nom);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      const lignes = await new Promise<Record<string, unknown>[]>((ok, ko) => {
        const r = base.transaction(store, 'readonly').objectStore(store).getAll();
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      base.close();
      return lignes;
    },
    { nom: BASE, store },
  );

/** The owner's account put in the database the application created; the tab counts as unlocked. */
async function ouvrirEnProprietaire() {
  await page.goto(`${harnais.url}/`);
  await page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  await page.evaluate(async (nom) => {
    const base = await new Promise<IDBDatabase>((ok, ko) => {
      const r = indexedDB.open(nom);
      r.onsuccess = () => ok(r.result);
      r.onerror = () => ko(r.error);
    });
    await new Promise((ok, ko) => {
      const t = base.transaction('comptes', 'readwrite');
      t.objectStore('comptes').put({
        id: 'id-chef',
        identifiant: 'chef',
        nom_affiche: 'chef',
        nom_complet: 'Chef du club',
        role: 'proprietaire',
        sel_hex: '00'.repeat(16),
        pin_hash_hex: '00'.repeat(32),
        actif: true,
        cree_le: '2026-01-01T00:00:00.000Z',
      });
      t.oncomplete = ok;
      t.onerror = () => ko(t.error);
    });
    base.close();
    sessionStorage.setItem('zorvel-session-uid', 'id-chef');
  }, BASE);
  await page.reload();
  await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
}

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

    // On the plain list the back request is the root's: it goes home.
    await retourRacine();
    await page.getByTestId('module-module1').waitFor({ state: 'detached' });
  });
});
