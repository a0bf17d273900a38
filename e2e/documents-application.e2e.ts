// The record screen's documents inside the built application: the organisation's settings reach the
// sheet's PDF and WhatsApp summary, files land in USERPROFILE's Documents folder through the real
// save command, links go to the recorded system opener.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { BASE_APPLICATION, ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const fichiers = () => (existsSync(dossierDocuments()) ? readdirSync(dossierDocuments()) : []);
const journalOuvertures = () => join(maison, 'ouvertures.log');
const ouvertures = () => (existsSync(journalOuvertures()) ? readFileSync(journalOuvertures(), 'utf8').split('\n').filter(Boolean) : []);
const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 30_000 });

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-docapp-'));
  mkdirSync(join(maison, 'bin'));
  writeFileSync(join(maison, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${journalOuvertures()}'\n`);
  chmodSync(join(maison, 'bin', 'xdg-open'), 0o755);
  const env = { USERPROFILE: maison, LOCALAPPDATA: maison, PATH: `${join(maison, 'bin')}:${process.env.PATH ?? '/usr/bin:/bin'}` };
  [harnais, nav] = await Promise.all([demarrerHarnais({ env }), ouvrirChromium({ largeur: 1280, hauteur: 900 })]);
  page = nav.page;
  await installerPontBureau(page, harnais.url);
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

/** Puts rows straight into the application's database, as a restore would. */
const poser = (store: string, lignes: unknown[]) =>
  page.evaluate(
    async ({ nom, store, lignes }) => {
      const base = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(nom);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      await new Promise((ok, ko) => {
        const t = base.transaction(store, 'readwrite');
        for (const l of lignes) t.objectStore(store).put(l);
        t.oncomplete = ok;
        t.onerror = () => ko(t.error);
      });
      base.close();
    },
    { nom: BASE_APPLICATION, store, lignes },
  );

describe('documents de la fiche dans l’application', () => {
  it('PDF et WhatsApp au nom de l’organisme réglé; CSV dans Documents', async () => {
    await ouvrirEnProprietaire(page, harnais.url);
    await poser('parametres', [{ cle: 'structure', valeur: { nomOrganisme: 'Club de Poto-Poto', paysCode: 'CG', devise: 'FCFA' } }]);
    await poser('membres_farnolt', [
      { id: 'id-m1', num_membre: 'M-1', nom_entrepreneur: 'Awa Kouba', cotisation_annuelle: 60000, version_enregistrement: 1, modifie_le: '2026-01-01T00:00:00.000Z' },
    ]);
    await page.reload();
    await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('module-module1').waitFor({ timeout: 30_000 });

    await page.getByTestId('csv-export-module1').click();
    await sonder(() => fichiers().some((f) => /^module1-\d{2}-\d{2}-\d{4}\.csv$/.test(f))).toBe(true);

    await page.getByRole('button', { name: 'Ouvrir', exact: true }).click();
    await page.getByTestId('whatsapp-module1').click();
    await sonder(() => ouvertures().length).toBe(1);
    const lien = new URL(ouvertures()[0]);
    expect(`${lien.host}${lien.pathname}`).toBe('wa.me/');
    expect(lien.searchParams.get('text')?.split('\n')[0]).toBe('*Club de Poto-Poto — Entrepreneur membre*');

    await page.getByTestId('pdf-module1').click();
    await page.getByTestId('apercu-telecharger-pdf').click();
    let pdf = '';
    await sonder(() => (pdf = fichiers().find((f) => /^module1-portrait-\d+\.pdf$/.test(f)) ?? '')).not.toBe('');
    await sonder(() => page.locator('.zorvel-doc-v-status').textContent()).toContain(pdf);
    const texte = spawnSync('pdftotext', [join(dossierDocuments(), pdf), '-'], { encoding: 'utf8' }).stdout;
    expect(texte).toContain('Club de Poto-Poto');
    expect(texte).toContain('Awa Kouba');
  });
});
