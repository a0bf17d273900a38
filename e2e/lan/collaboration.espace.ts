// A collaborator's page on a private LAN address working against the real LAN host while the
// owner's page pulls its changes: edits made offline and replayed in order, an edit queued during a
// replay, and a conflict with another collaborator settled through the host.
// Runs inside a private network namespace only (lan-collaboration.e2e.ts starts it).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page, Route } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import type { ServeurDev } from '../outils/vite-dev';
import { connecter, hacher, requete } from './collaborateur-node';
import { capturerPage, connecterSurPage, servirPageCollaborateur } from './page-collaborateur';
import { compte, ouvrirPosteProprietaire, rencontre, type PosteProprietaire } from './poste-proprietaire';

const T = 'rencontres_club_entrepreneurs';
const TEINTE_DIFFERENCE = 'rgba(217, 119, 6, 0.12)';

let poste: PosteProprietaire;
let proprio: Page;
let vite: ServeurDev;
let nav: Navigateur;
let page: Page;

const id = (t: string) => page.getByTestId(t);
const statut = () => id('statut-wifi-secondaire').textContent();
const fileStockee = () => page.evaluate(() => window.collab.file());
const lignePatron = (ident: string) =>
  proprio.evaluate((a) => window.lan.magasin.baseLocale.table(a.t).get(a.ident), { t: T, ident }) as Promise<Record<string, unknown> | undefined>;
/** The owner's journal entries about this table, in chain order. */
const journalPatron = () =>
  proprio.evaluate(async (t) => {
    const entrees = await window.lan.magasin.lireJournalEnOrdre();
    return entrees.filter((e) => e.cible.startsWith(`${t}:`)).map((e) => [e.utilisateur, e.action, e.cible]);
  }, T);

const arreterHote = () => proprio.evaluate(() => window.lan.arreter());
const demarrerHote = () => proprio.evaluate(() => window.lan.demarrer());

/** Opens the record's form, types a theme and saves, as a user does. */
async function modifier(ident: string, titre: string, attendre = true) {
  await page.locator(`tr[data-id="${ident}"]`).getByRole('button', { name: 'Modifier' }).click();
  await id('champ-titre').fill(titre);
  await id('btn-enregistrer').click();
  if (attendre) await id('formulaire-fiche').waitFor({ state: 'detached', timeout: 30_000 });
}

const capturer = (nom: string) => capturerPage(page, nom, 1280, false);

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [
      compte('proprio', 'patron', 'proprietaire'),
      compte('c-kadi', 'kadi', 'operateur', { nom_complet: 'Kadi Mbemba', pin_hash_hex: hacher('135790') }),
      compte('c-moussa', 'moussa', 'gestionnaire', { nom_complet: 'Moussa Diop', pin_hash_hex: hacher('112233') }),
    ],
    invitations: [],
    lignes: { [T]: [1, 2, 3, 4, 5].map(rencontre) },
  });
  proprio = poste.page;
  vite = await servirPageCollaborateur();
  nav = await ouvrirChromium();
  page = nav.page;

  await page.goto(`${vite.url}/e2e/pages/lan-collaboration.html`);
  await connecterSurPage(page, 'kadi', '135790');
  await id('statut-wifi-secondaire').filter({ hasText: /^Connecté$/ }).waitFor({ timeout: 30_000 });
  await page.locator('tr[data-id="rencontre-5"]').waitFor();
});

afterAll(async () => {
  await nav?.fermer();
  await vite?.fermer();
  await poste?.fermer();
});

describe('un collaborateur travaille hors du réseau puis retrouve l’hôte', () => {
  it('trois modifications hôte arrêté : montrées et comptées ; l’hôte revenu, envoyées dans l’ordre', async () => {
    expect(await page.evaluate(() => [window.isSecureContext, typeof crypto.randomUUID])).toEqual([false, 'undefined']);
    await arreterHote();
    await modifier('rencontre-3', 'Visite de la boulangerie');
    await expect.poll(statut, { timeout: 30_000 }).toBe('Hors du réseau');
    expect(await id('message-module').textContent()).toBe(
      'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
    );
    await modifier('rencontre-1', 'Soirée speed-networking');
    await modifier('rencontre-2', 'Assemblée générale');
    expect(await id('compteur-brouillons-wifi').textContent()).toBe('· 3 opération(s) en attente');
    for (const [ident, titre] of [
      ['rencontre-3', 'Visite de la boulangerie'],
      ['rencontre-1', 'Soirée speed-networking'],
      ['rencontre-2', 'Assemblée générale'],
    ]) {
      expect(await page.locator(`tr[data-id="${ident}"] td`).nth(1).textContent()).toBe(titre);
    }
    const file = await fileStockee();
    expect(file.map((o) => [o.record?.id, o.auteur])).toEqual([
      ['rencontre-3', 'kadi'],
      ['rencontre-1', 'kadi'],
      ['rencontre-2', 'kadi'],
    ]);
    expect(file.every((o) => /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(o.op_uuid))).toBe(true);
    await capturer('banniere-hors-reseau');

    const journalAvant = (await journalPatron()).length;
    await demarrerHote();
    await expect.poll(() => id('compteur-brouillons-wifi').count(), { timeout: 30_000 }).toBe(0);
    await expect.poll(statut, { timeout: 30_000 }).toBe('Connecté');
    expect(await fileStockee()).toEqual([]);
    expect(await page.evaluate(() => localStorage.getItem('zorvel-wifi-offline-queue'))).toBe('[]');
    await expect.poll(async () => (await journalPatron()).slice(journalAvant), { timeout: 30_000 }).toEqual([
      ['kadi', 'MODIFICATION', `${T}:rencontre-3`],
      ['kadi', 'MODIFICATION', `${T}:rencontre-1`],
      ['kadi', 'MODIFICATION', `${T}:rencontre-2`],
    ]);
    expect(await lignePatron('rencontre-1')).toMatchObject({ titre_rencontre: 'Soirée speed-networking', version_enregistrement: 2 });
    await capturer('banniere-connecte');
  });

  it('une modification dont l’envoi échoue pendant un rejeu retenu 5 s survit et arrive chez le patron', async () => {
    await arreterHote();
    await modifier('rencontre-4', 'Foire de mars');
    await modifier('rencontre-5', 'Visite du port');
    await modifier('rencontre-3', 'Visite de la boulangerie (2)');
    expect(await id('compteur-brouillons-wifi').textContent()).toBe('· 3 opération(s) en attente');

    let retenue: (() => void) | null = null;
    let premiere = true;
    await page.route('**/api/wifi/mutate', async (route: Route) => {
      if ((route.request().postData() ?? '').includes('Quatrième modification')) return route.abort('internetdisconnected');
      if (premiere) {
        premiere = false;
        await new Promise<void>((r) => {
          retenue = r;
          setTimeout(r, 5000);
        });
      }
      return route.continue();
    });
    await demarrerHote();
    await expect.poll(() => retenue !== null, { timeout: 30_000 }).toBe(true);
    await modifier('rencontre-2', 'Quatrième modification');
    expect(await id('message-module').textContent()).toBe(
      'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
    );
    // The held replay ends; the fourth edit is still queued, then goes on the next beat.
    await expect.poll(async () => (await fileStockee()).map((o) => o.record?.titre_rencontre), { timeout: 30_000 }).toEqual([
      'Quatrième modification',
    ]);
    await page.unroute('**/api/wifi/mutate');
    await expect.poll(() => lignePatron('rencontre-2').then((l) => l?.titre_rencontre), { timeout: 30_000 }).toBe('Quatrième modification');
    await expect.poll(fileStockee, { timeout: 30_000 }).toEqual([]);
    expect(await lignePatron('rencontre-4')).toMatchObject({ titre_rencontre: 'Foire de mars' });
  });
});

describe('conflit avec un autre collaborateur', () => {
  it('409 → la fenêtre de conflit ; garder la version locale hôte arrêté : le choix attend en file, puis part au retour de l’hôte depuis la ligne montrée', async () => {
    // The form opens on version 2 of rencontre-1; meanwhile Moussa changes the row on the host.
    await page.locator('tr[data-id="rencontre-1"]').getByRole('button', { name: 'Modifier' }).click();
    const jeton = await connecter('moussa', '112233');
    const hote = await requete('GET', '/api/wifi/snapshot', { jeton });
    const ligne = ((hote.corps.tables as Record<string, Record<string, unknown>[]>)[T]).find((l) => l.id === 'rencontre-1')!;
    const ecrite = await requete('POST', '/api/wifi/mutate', {
      jeton,
      corps: { type: 'upsert', table: T, op_uuid: 'op-moussa-1', base_version: ligne.version_enregistrement, record: { ...ligne, lieu_accueil: 'Chez Moussa' } },
    });
    expect(ecrite.statut).toBe(200);
    const versionMoussa = (ecrite.corps.record as { version_enregistrement: number }).version_enregistrement;

    await id('champ-titre').fill('Soirée speed-networking (Kadi)');
    await id('btn-enregistrer').click();
    const dialogue = page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    await dialogue.waitFor({ timeout: 30_000 });
    expect(await id('message-module').textContent()).toBe('Conflit de version détecté (HTTP 409) : choisissez la version à conserver.');
    expect(await dialogue.getByText('Conflit Wi-Fi (HTTP 409)').textContent()).toBe('Conflit Wi-Fi (HTTP 409)');
    expect(await dialogue.getByRole('heading').textContent()).toBe('Conflit de synchronisation (1 restant)');
    const differentes = dialogue.locator('tr[data-differe="oui"]');
    // Rows follow the local record's keys, in the order the host's JSON gave them.
    expect((await differentes.locator('th').allTextContents()).sort()).toEqual(['Lieu ou entreprise hôte', 'Thème de la rencontre']);
    expect(await differentes.first().evaluate((tr) => getComputedStyle(tr).backgroundColor)).toBe(TEINTE_DIFFERENCE);
    await capturer('conflit');

    // Chosen while the host is away: the choice waits in the queue and goes out when it is back.
    await arreterHote();
    await id('conflit-garder-local').click();
    await dialogue.waitFor({ state: 'detached', timeout: 30_000 });
    const choix = (await fileStockee()).filter((o) => o.record?.id === 'rencontre-1');
    expect(choix).toEqual([expect.objectContaining({ base_op: 'op-moussa-1', seq: expect.any(Number) })]);
    expect(choix[0]).not.toHaveProperty('attente');
    await capturer('conflit-choix-en-file');

    await demarrerHote();
    await expect.poll(async () => (await fileStockee()).length, { timeout: 30_000 }).toBe(0);
    const apres = await requete('GET', '/api/wifi/snapshot', { jeton });
    const gagnante = ((apres.corps.tables as Record<string, Record<string, unknown>[]>)[T]).find((l) => l.id === 'rencontre-1')!;
    expect(gagnante).toMatchObject({ titre_rencontre: 'Soirée speed-networking (Kadi)', lieu_accueil: 'Hôtel Atlantic', version_enregistrement: versionMoussa + 1 });
    expect((await fileStockee()).filter((o) => o.record?.id === 'rencontre-1')).toEqual([]);
    await expect.poll(() => lignePatron('rencontre-1').then((l) => l?.titre_rencontre), { timeout: 30_000 }).toBe('Soirée speed-networking (Kadi)');
  });
});
