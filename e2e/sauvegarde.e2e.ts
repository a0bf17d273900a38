// Encrypted backups and sync packages between two Chromium profiles (two devices), each page
// bridged to the native harness, whose save command writes into a test Documents folder.
import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

const PHRASE = 'Phrase du club 2026 !';
const MESSAGE_RESTAURATION = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
const TABLES = [
  'membres_farnolt',
  'opportunites_affaires_reseau',
  'seances_conseil_mentorat',
  'rencontres_club_entrepreneurs',
  'caisse_solidarite_entrepreneurs',
];

let dossier: string;
let harnais: Harnais;
let serveur: ServeurDev;
let appareilA: Navigateur;
let appareilB: Navigateur;

async function ouvrirAppareil(): Promise<Navigateur> {
  const nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  await installerPontBureau(nav.page, harnais.url);
  await nav.page.goto(`${serveur.url}/e2e/pages/sauvegarde.html`);
  await nav.page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  return nav;
}

beforeAll(async () => {
  dossier = await mkdtemp(join(tmpdir(), 'zorvel-sauvegarde-'));
  [harnais, serveur] = await Promise.all([
    demarrerHarnais({ env: { HOME: dossier, USERPROFILE: dossier } }),
    demarrerViteDev(),
  ]);
  [appareilA, appareilB] = await Promise.all([ouvrirAppareil(), ouvrirAppareil()]);
}, 90_000);
afterAll(async () => {
  await Promise.all([appareilA?.fermer(), appareilB?.fermer()]);
  await Promise.all([harnais?.fermer(), serveur?.fermer()]);
  await rm(dossier, { recursive: true, force: true });
});

const message = (page: Page, testId: string) => page.getByTestId(testId).textContent();

/** Empties every table of a profile's database, as a fresh device. */
const viderBase = (page: Page) =>
  page.evaluate(() => Promise.all(window.magasin.baseLocale.tables.map((t) => t.clear())));

/** Every row a restore or an import may touch, in a comparable form. */
const etat = (page: Page) =>
  page.evaluate(async (tables) => {
    const b = window.magasin.baseLocale;
    return {
      modules: await Promise.all(tables.map((t) => b.tableModule(t).orderBy('id').toArray())),
      parametres: await b.parametres.toArray(),
      comptes: await b.comptes.toArray(),
      journal: (await window.magasin.lireJournalEnOrdre()).map((e) => [e.action, e.details]),
    };
  }, TABLES);

/** Path of the file the last save wrote, from the message "… Fichier enregistré dans : <path>". */
async function cheminEnregistre(page: Page, testId: string): Promise<string> {
  const texte = (await message(page, testId)) ?? '';
  const m = /Fichier enregistré dans : (.+)$/.exec(texte);
  if (!m) throw new Error(`pas de fichier enregistré : « ${texte} »`);
  return m[1];
}

async function exporterSauvegarde(page: Page, phrase = PHRASE): Promise<string> {
  await page.getByTestId('message-parametres').evaluate((e) => (e.textContent = ''));
  await page.getByTestId('btn-exporter-sauvegarde').click();
  await page.getByTestId('input-phrase-sauvegarde').fill(phrase);
  await page.getByTestId('confirmer-sauvegarde').click();
  await expect.poll(() => message(page, 'message-parametres'), { timeout: 30_000 }).toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. /);
  await expect(page.getByTestId('modal-sauvegarde').count()).resolves.toBe(0);
  return cheminEnregistre(page, 'message-parametres');
}

/** Chooses a backup file and submits the passphrase; the caller waits for the outcome. */
async function restaurer(page: Page, fichier: string | { name: string; mimeType: string; buffer: Buffer }, phrase = PHRASE) {
  await page.getByTestId('input-restaurer-sauvegarde').setInputFiles(fichier);
  await page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' }).waitFor();
  await page.getByTestId('input-phrase-sauvegarde').fill(phrase);
  await page.getByTestId('confirmer-sauvegarde').click();
}

const erreurModale = (page: Page) => page.getByTestId('modal-sauvegarde').locator('.zorvel-error').textContent();

describe('sauvegarde chiffrée', () => {
  let fichierA: string;

  it('A → B: the same module tables and settings on B, its accounts untouched, one journal entry', async () => {
    const a = appareilA.page;
    const b = appareilB.page;
    await a.evaluate(async () => {
      const m = window.magasin;
      await m.genererExemples('chef');
      await m.enregistrerFiche('membres_farnolt', { nom_entrepreneur: 'Stagiaire' }, 'chef', true);
    });
    await a.getByTestId('param-nom-org').fill('Club des Bâtisseurs de Pointe-Noire');
    fichierA = await exporterSauvegarde(a);
    expect(fichierA).toMatch(/[/\\]Documents[/\\]ZORVEL Farnolt Pro[/\\]vln-sauvegarde-\d{13}\.zorvel\.json$/);
    const etatA = await etat(a);

    await b.evaluate(async () => {
      const m = window.magasin;
      await m.baseLocale.comptes.put({ id: 'compte-b', identifiant: 'chef.b', role: 'proprietaire' });
      await m.enregistrerFiche('caisse_solidarite_entrepreneurs', { num_operation: 'B-1' }, 'chef.b');
    });
    const comptesB = (await etat(b)).comptes;
    await restaurer(b, fichierA);
    await expect.poll(() => message(b, 'message-parametres'), { timeout: 30_000 }).toBe(
      'Sauvegarde restaurée : 5 module(s), 16 fiche(s).',
    );
    const etatB = await etat(b);
    expect(etatB.modules).toEqual(etatA.modules);
    expect(etatB.parametres).toEqual([
      { cle: 'structure', valeur: { nomOrganisme: 'Club des Bâtisseurs de Pointe-Noire', paysCode: 'CG', devise: 'FCFA' } },
    ]);
    expect(etatB.comptes).toEqual(comptesB);
    expect(etatB.journal.at(-1)).toEqual(['RESTAURATION_SAUVEGARDE', 'tables=5;lignes=16']);
    expect(await b.getByTestId('nom-structure').textContent()).toBe('Club des Bâtisseurs de Pointe-Noire');
    expect(await b.getByTestId('comptages').textContent()).toBe('3,3,3,3,3');
    expect(await b.evaluate(() => window.magasin.verifierChaineJournal())).toMatchObject({ intact: true });
  });

  it('opens in Node from the format alone; two exports of the same data differ', async () => {
    const texte = await readFile(fichierA, 'utf8');
    const enveloppe = JSON.parse(texte);
    expect(Object.keys(enveloppe)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(enveloppe).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000 });
    expect(texte).toBe(JSON.stringify(enveloppe, null, 2));

    const cle = pbkdf2Sync(Buffer.from(PHRASE, 'utf8'), Buffer.from(enveloppe.sel), enveloppe.iterations, 32, 'sha256');
    const donnees = Buffer.from(enveloppe.donnees);
    const d = createDecipheriv('aes-256-gcm', cle, Buffer.from(enveloppe.iv));
    d.setAuthTag(donnees.subarray(donnees.length - 16));
    const contenu = JSON.parse(Buffer.concat([d.update(donnees.subarray(0, donnees.length - 16)), d.final()]).toString('utf8'));
    expect(Object.keys(contenu)).toEqual(['application', 'exporte_le', 'structure', ...TABLES]);
    expect(contenu.application).toBe('com.zorvel.farnolt');
    expect(contenu.membres_farnolt).toHaveLength(4);

    const second = await exporterSauvegarde(appareilA.page);
    expect(second).not.toBe(fichierA);
    const autre = JSON.parse(await readFile(second, 'utf8'));
    expect(autre.sel).not.toEqual(enveloppe.sel);
    expect(autre.donnees).not.toEqual(enveloppe.donnees);
  });

  it('a wrong passphrase, a flipped byte, a file that is not JSON: the one message, nothing changed, dialog open', async () => {
    const b = appareilB.page;
    const avant = await etat(b);
    const enveloppe = JSON.parse(await readFile(fichierA, 'utf8'));
    enveloppe.donnees[100] ^= 0x01;
    const abime = join(dossier, 'abime.zorvel.json');
    await writeFile(abime, JSON.stringify(enveloppe, null, 2));
    const pasJson = join(dossier, 'notes.json');
    await writeFile(pasJson, 'Ceci est une note, pas une sauvegarde.');

    for (const [fichier, phrase] of [
      [fichierA, 'mauvaise phrase'],
      [abime, PHRASE],
      [pasJson, PHRASE],
    ]) {
      await restaurer(b, fichier, phrase);
      await expect.poll(() => erreurModale(b), { timeout: 30_000 }).toBe(MESSAGE_RESTAURATION);
      expect(await b.getByTestId('modal-sauvegarde').isVisible()).toBe(true);
      await b.getByRole('button', { name: 'Annuler' }).click();
    }
    expect(await etat(b)).toEqual(avant);

    await b.getByTestId('btn-exporter-sauvegarde').click();
    await b.getByTestId('input-phrase-sauvegarde').fill('12345');
    await b.getByTestId('confirmer-sauvegarde').click();
    await expect.poll(() => erreurModale(b)).toBe('La phrase secrète doit contenir au moins 6 caractères.');
    await b.getByTestId('input-phrase-sauvegarde').fill('123456');
    expect(await b.getByTestId('modal-sauvegarde').locator('.zorvel-error').count()).toBe(0);
    await b.keyboard.press('Escape');
    expect(await b.getByTestId('modal-sauvegarde').count()).toBe(0);
  });

  it('all or nothing: a row without id in the fourth list leaves every table and the settings as they were', async () => {
    const b = appareilB.page;
    const avant = await etat(b);
    const texte = await b.evaluate(async (phrase) => {
      const m = window.magasin;
      const contenu = {
        application: 'com.zorvel.farnolt',
        exporte_le: new Date().toISOString(),
        structure: { nomOrganisme: 'Ne doit pas arriver' },
        membres_farnolt: [{ id: 'm1' }],
        opportunites_affaires_reseau: [{ id: 'o1' }],
        seances_conseil_mentorat: [{ id: 's1' }],
        rencontres_club_entrepreneurs: [{ id: 'r1' }, { titre_rencontre: 'sans identifiant' }],
        caisse_solidarite_entrepreneurs: [{ id: 'c1' }],
      };
      return m.texteFichierSauvegarde(await m.chiffrerSauvegarde(contenu, phrase, 1000));
    }, PHRASE);
    await restaurer(b, { name: 'piege.zorvel.json', mimeType: 'application/json', buffer: Buffer.from(texte) });
    await expect.poll(() => erreurModale(b), { timeout: 30_000 }).toBe(MESSAGE_RESTAURATION);
    expect(await etat(b)).toEqual(avant);
    await b.getByRole('button', { name: 'Annuler' }).click();
  });

  it('an id listed twice is one record restored, and counted once', async () => {
    const b = appareilB.page;
    const texte = await b.evaluate(async (phrase) => {
      const m = window.magasin;
      const contenu = { rencontres_club_entrepreneurs: [{ id: 'r1', titre_rencontre: 'Première' }, { id: 'r1', titre_rencontre: 'Seconde' }] };
      return m.texteFichierSauvegarde(await m.chiffrerSauvegarde(contenu, phrase, 1000));
    }, PHRASE);
    await restaurer(b, { name: 'double.zorvel.json', mimeType: 'application/json', buffer: Buffer.from(texte) });
    await expect.poll(() => message(b, 'message-parametres'), { timeout: 30_000 }).toBe('Sauvegarde restaurée : 1 module(s), 1 fiche(s).');
    // A row without an identity of its own (a hand-made file) is given one.
    expect(await b.evaluate(() => window.magasin.baseLocale.table('rencontres_club_entrepreneurs').toArray())).toEqual([
      { id: 'r1', titre_rencontre: 'Seconde', op_uuid: expect.stringMatching(/^[0-9a-f-]{36}$/) },
    ]);
  });
});

describe('paquets de synchronisation', () => {
  async function exporterPaquet(page: Page): Promise<string> {
    await page.getByTestId('message-equipe').evaluate((e) => (e.textContent = ''));
    await page.getByTestId('btn-exporter-paquet-sync').click();
    await expect.poll(() => message(page, 'message-equipe'), { timeout: 30_000 }).toMatch(/^Paquet de synchronisation exporté/);
    return cheminEnregistre(page, 'message-equipe');
  }
  async function importer(page: Page, fichier: string): Promise<string | null> {
    await page.getByTestId('message-equipe').evaluate((e) => (e.textContent = ''));
    await page.getByTestId('input-importer-paquet-sync').setInputFiles(fichier);
    await expect.poll(() => message(page, 'message-equipe'), { timeout: 30_000 }).not.toBe('');
    return message(page, 'message-equipe');
  }
  const journalB = () => etat(appareilB.page).then((e) => e.journal);

  it('A creates 3 records, B imports them; a deletion travels once; a training record never', async () => {
    const a = appareilA.page;
    const b = appareilB.page;
    await Promise.all([viderBase(a), viderBase(b)]);
    const ids = await a.evaluate(async () => {
      const m = window.magasin;
      await m.enregistrerFiche('membres_farnolt', { nom_entrepreneur: 'Formation' }, 'chef', true);
      const cree = [];
      for (const nom of ['Awa', 'Boris', 'Chantal']) cree.push((await m.enregistrerFiche('membres_farnolt', { nom_entrepreneur: nom }, 'chef')).id);
      return cree;
    });
    const premier = await exporterPaquet(a);
    expect(premier).toMatch(/[/\\]sync-vln-\d{13}\.json$/);
    expect(await importer(b, premier)).toBe(
      'Synchronisation : 3 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    const lignesB = (await etat(b)).modules[0];
    expect(lignesB.map((l) => l.id).sort()).toEqual([...ids].sort());
    expect(lignesB.every((l) => l.est_formation === false)).toBe(true);
    expect(await journalB()).toEqual([]);

    await a.evaluate((id) => window.magasin.supprimerFiches('membres_farnolt', [id], 'chef'), ids[1]);
    const second = await exporterPaquet(a);
    expect(await message(a, 'message-equipe')).toMatch(/^Paquet de synchronisation exporté \(incluant 1 suppression\(s\)\)\. /);
    expect(await importer(b, second)).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await journalB()).toEqual([['SYNC_TOMBSTONES', 'nb=1']]);

    expect(await importer(b, second)).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await journalB()).toEqual([['SYNC_TOMBSTONES', 'nb=1']]);
    expect((await etat(b)).modules[0].map((l) => l.id).sort()).toEqual([ids[0], ids[2]].sort());
  });

  it('the same record edited on both sides becomes one conflict', async () => {
    const a = appareilA.page;
    const b = appareilB.page;
    const id = await a.evaluate(async () => {
      const l = (await window.magasin.baseLocale.tableModule('membres_farnolt').toArray()).find((f) => f.est_formation !== true);
      await window.magasin.enregistrerFiche('membres_farnolt', { id: l?.id, secteur_membre: 'Commerce' }, 'chef');
      return String(l?.id);
    });
    await b.evaluate((i) => window.magasin.enregistrerFiche('membres_farnolt', { id: i, secteur_membre: 'Artisanat' }, 'chef'), id);
    expect(await importer(b, await exporterPaquet(a))).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.',
    );
    expect(await b.getByTestId('conflits').textContent()).toBe(`membres_farnolt:${id}`);
  });

  it('a text file: "Fichier de synchronisation invalide." and nothing changes', async () => {
    const b = appareilB.page;
    const avant = await etat(b);
    const texte = join(dossier, 'liste.json');
    await writeFile(texte, 'Liste des membres\nAwa;Boris\n');
    expect(await importer(b, texte)).toBe('Fichier de synchronisation invalide.');
    expect(await etat(b)).toEqual(avant);
  });
});
