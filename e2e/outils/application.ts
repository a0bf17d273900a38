// The built application as the owner sees it: the real front end served by the native harness, an
// owner's account put in the database the application created, the tab counting as unlocked.
import type { Page } from 'playwright-core';

/** The application's database name (the package id as the store turns it into a name). */
export const BASE_APPLICATION = 'zorvel_com_zorvel_farnolt';

/** Every row of a store of the application's database, read from the page. */
export function lireStore(page: Page, store: string): Promise<Record<string, unknown>[]> {
  return page.evaluate(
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
    { nom: BASE_APPLICATION, store },
  );
}

/** Puts one row into a store of the application's database, behind the application's back. */
export const ecrireLigne = (page: Page, store: string, ligne: Record<string, unknown>): Promise<void> =>
  ecrireLignes(page, store, [ligne]);

/** Puts rows into a store of the application's database in one transaction, behind its back. */
export function ecrireLignes(page: Page, store: string, lignes: Record<string, unknown>[]): Promise<void> {
  return page.evaluate(
    async ({ nom, store, lignes }) => {
      const base = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(nom);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      await new Promise((ok, ko) => {
        const t = base.transaction(store, 'readwrite');
        for (const ligne of lignes) t.objectStore(store).put(ligne);
        t.oncomplete = ok;
        t.onerror = () => ko(t.error);
      });
      base.close();
    },
    { nom: BASE_APPLICATION, store, lignes },
  );
}

/** Opens the application at `urlHarnais` signed in as the owner "chef", on its frame. */
export async function ouvrirEnProprietaire(page: Page, urlHarnais: string): Promise<void> {
  await page.goto(`${urlHarnais}/`);
  await page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  await ecrireLigne(page, 'comptes', {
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
  await page.evaluate(() => sessionStorage.setItem('zorvel-session-uid', 'id-chef'));
  await page.reload();
  await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
}

/** The first run through the assistant at `urlHarnais`: the owner "awa" with the PIN 123456, then home. */
export async function creerProprietaireAwa(page: Page, urlHarnais: string): Promise<void> {
  await page.goto(`${urlHarnais}/`);
  await page.getByTestId('champ-identifiant').fill('awa');
  await page.getByTestId('champ-pin').fill('123456');
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('accueil').waitFor({ timeout: 30_000 });
}
