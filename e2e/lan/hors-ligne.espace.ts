// A collaborator's Chromium on the page the real LAN host serves (the built front end, embedded in
// the harness), at a private address (plain http): once logged in, the collaborator looks only at the
// home screen, then the owner's computer stops answering. Every screen still opens, changes queue and
// are replayed in order once the host is back. Once straight after the log-in, once after a reload.
// Runs inside a private network namespace only (lan-hors-ligne.e2e.ts starts it).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { appendFileSync, existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { modulesMetier } from '../../web/modules/definitions';
import { EXEMPLES_MODULES } from '../../web/modules/exemples';
import type { IdModule } from '../../web/modules/types';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import { hacher } from './collaborateur-node';
import { capturerPage, connecterSurPage, HOTE_LAN } from './page-collaborateur';
import { compte, ouvrirPosteProprietaire, type PosteProprietaire } from './poste-proprietaire';

const T = 'rencontres_club_entrepreneurs';
const MARQUE_PRET = 'zorvel-collaborateur-hors-ligne-pret';
// The PDF library comes last; the host stops once it is in, so that no download is cut midway.
const MARQUE_PDF = 'zorvel-collaborateur-pdf-pret';

/** The three samples of each module as the owner's records. */
const lignes = Object.fromEntries(
  modulesMetier.map((m) => [
    m.table,
    EXEMPLES_MODULES[m.id as IdModule].map((f, i) => ({
      ...f,
      id: `${m.id}-${i}`,
      version_enregistrement: 1,
      op_uuid: `00000000-0000-4000-8000-0000000000${m.id.slice(-1)}${i}`,
      cree_le: '2026-01-02T08:00:00.000Z',
      modifie_le: '2026-01-02T08:00:00.000Z',
      est_formation: false,
    })),
  ]),
);
const rencontre = lignes[T]![0]! as Record<string, unknown> as { id: string; code_rencontre: string };

let poste: PosteProprietaire;
let proprio: Page;
let nav: Navigateur;
let page: Page;
/** Files the page could not fetch while the host was away (the API's own requests aside). */
let manquants: string[] = [];
let hoteArrete = false;

const id = (t: string) => page.getByTestId(t);
const arreterHote = async () => {
  await proprio.evaluate(() => window.lan.arreter());
  hoteArrete = true;
};
const demarrerHote = async () => {
  await proprio.evaluate(() => window.lan.demarrer());
  hoteArrete = false;
};
/** The owner's journal about the meetings' table, in chain order, as [user, action, target]. */
const journalPatron = () =>
  proprio.evaluate(async (t) => {
    const entrees = await window.lan.magasin.lireJournalEnOrdre();
    return entrees.filter((e) => e.cible.startsWith(`${t}:`)).map((e) => [e.utilisateur, e.action, e.cible]);
  }, T);
const lignesPatron = () => proprio.evaluate((t) => window.lan.magasin.baseLocale.table(t).toArray(), T) as Promise<Record<string, unknown>[]>;

/** Waits until the page says it can work without the host, the PDF library included. */
const attendrePret = () =>
  expect
    .poll(() => page.evaluate((m) => m.map((n) => performance.getEntriesByName(n).length), [MARQUE_PRET, MARQUE_PDF]), { timeout: 60_000 })
    .toEqual([1, 1]);

async function ouvrirModule(moduleId: string) {
  await id(`nav-${moduleId}`).click();
  await id(`module-${moduleId}`).waitFor({ timeout: 30_000 });
  expect(await id('erreur-ecran').count(), moduleId).toBe(0);
}

async function messageModule(): Promise<string> {
  await expect.poll(() => id('message-info-module').count(), { timeout: 30_000 }).toBe(1);
  return (await id('message-info-module').locator('span').first().textContent()) ?? '';
}

async function modifierTheme(titre: string) {
  const rangee = page.locator('tr', { has: page.getByLabel(`Sélectionner ${rencontre.code_rencontre}`, { exact: true }) });
  await rangee.getByRole('button', { name: 'Modifier' }).click();
  await id('champ-titre_rencontre').fill(titre);
  await id('bouton-enregistrer').click();
  await id('champ-titre_rencontre').waitFor({ state: 'detached', timeout: 30_000 });
}

async function creerRencontre(titre: string) {
  await id('ajouter-module4').click();
  await id('champ-titre_rencontre').fill(titre);
  await id('champ-lieu_accueil').fill('Maison des entrepreneurs');
  await id('champ-format_rencontre').selectOption('Soirée speed-networking');
  await id('champ-presents_inscrits').fill('24');
  await id('champ-budget_rencontre').fill('150000');
  await id('champ-statut').selectOption('En préparation');
  await id('bouton-enregistrer').click();
  await id('champ-titre_rencontre').waitFor({ state: 'detached', timeout: 30_000 });
}

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [compte('proprio', 'patron', 'proprietaire'), compte('c-kadi', 'kadi', 'operateur', { nom_complet: 'Kadi Mbemba', pin_hash_hex: hacher('135790') })],
    invitations: [],
    lignes,
  });
  proprio = poste.page;
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 800 });
  page = nav.page;
  page.on('requestfailed', (r) => {
    if (hoteArrete && !new URL(r.url()).pathname.startsWith('/api/')) manquants.push(r.url());
  });
  await page.goto(`${HOTE_LAN}/`);
  expect(await page.evaluate(() => window.isSecureContext)).toBe(false);
  await connecterSurPage(page, 'kadi', '135790');
  await id('statut-wifi-secondaire').filter({ hasText: /^Connecté$/ }).waitFor({ timeout: 30_000 });
  await id('accueil').waitFor();
});

// A case that fails with the host stopped leaves it running, and its queue sent, for the next one.
afterEach(async () => {
  if (!hoteArrete) return;
  await demarrerHote();
  await id('compteur-brouillons-wifi').waitFor({ state: 'detached', timeout: 30_000 }).catch(() => undefined);
});

afterAll(async () => {
  await nav?.fermer();
  await poste?.fermer();
});

describe.each([
  ['juste après la connexion', false, 'Atelier trésorerie', 'Atelier export', 'Soirée des nouveaux'],
  ['après un rechargement de la page', true, 'Atelier achats groupés', 'Atelier douanes', 'Foire des artisans'],
])('hôte arrêté %s', (_, recharger, premier, second, nouvelle) => {
  it('les cinq modules s’ouvrent, deux modifications et une création vont en file, rejouées dans l’ordre au retour', async () => {
    if (recharger) {
      await page.reload();
      await id('statut-wifi-secondaire').filter({ hasText: /^Connecté$/ }).waitFor({ timeout: 30_000 });
    }
    // Only the home screen was shown; the rest loads in the background while the host answers.
    expect(await id('accueil').count()).toBe(1);
    await attendrePret();
    const avant = (await journalPatron()).length;
    manquants = [];
    await arreterHote();

    for (const m of modulesMetier) await ouvrirModule(m.id);
    await ouvrirModule('module4');
    await modifierTheme(premier);
    expect(await messageModule()).toMatch(/^Hors ligne : opération mise en brouillon local/);
    await modifierTheme(second);
    await creerRencontre(nouvelle);
    expect(await messageModule()).toMatch(/^Hors ligne : opération mise en brouillon local/);
    expect(await id('compteur-brouillons-wifi').textContent()).toBe('· 3 opération(s) en attente');
    expect(await id('statut-wifi-secondaire').textContent()).toBe('Hors du réseau');
    // The working copy shows the queued changes.
    await page.getByRole('cell', { name: second, exact: true }).waitFor();
    await page.getByRole('cell', { name: nouvelle, exact: true }).waitFor();
    if (!recharger) {
      await capturerPage(page, 'hors-ligne', 1280, false);
      // The record's A4 sheet, made into a PDF by the library loaded beforehand.
      const rangee = page.locator('tr', { has: page.getByLabel(`Sélectionner ${rencontre.code_rencontre}`, { exact: true }) });
      await rangee.getByRole('button', { name: 'Ouvrir' }).click();
      await id('pdf-module4').click();
      await id('apercu-telecharger-pdf').click();
      await expect.poll(() => page.locator('.zorvel-doc-v-status').textContent(), { timeout: 30_000 }).toMatch(/^Fichier « .+\.pdf » téléchargé/);
      await id('fermer-apercu').click();
    }
    expect([...new Set(manquants)]).toEqual([]);

    await demarrerHote();
    await expect.poll(() => id('compteur-brouillons-wifi').count(), { timeout: 30_000 }).toBe(0);
    // The owner's cycle pulls what the host received.
    await expect.poll(async () => (await journalPatron()).length - avant, { timeout: 30_000 }).toBe(3);
    const journal = (await journalPatron()).slice(avant);
    const creee = (await lignesPatron()).find((f) => f.titre_rencontre === nouvelle);
    expect(creee).toBeDefined();
    expect(journal).toEqual([
      ['kadi', 'MODIFICATION', `${T}:${rencontre.id}`],
      ['kadi', 'MODIFICATION', `${T}:${rencontre.id}`],
      ['kadi', 'CREATION', `${T}:${String(creee!.id)}`],
    ]);
    expect((await lignesPatron()).find((f) => f.id === rencontre.id)?.titre_rencontre).toBe(second);
  });
});

it('un numéro d’appareil abîmé dans le fichier d’état de l’hôte : l’appareil repart de zéro, sa modification arrive chez le patron', async () => {
  await ouvrirModule('module4');
  await modifierTheme('Avant le fichier abîmé');
  await expect.poll(async () => (await lignesPatron()).find((f) => f.id === rencontre.id)?.titre_rencontre, { timeout: 30_000 }).toBe('Avant le fichier abîmé');
  await arreterHote();
  // The state file's journal, hand-edited: this device's number set past what a browser holds.
  const racine = join(poste.dossier, 'ZORVEL');
  const fichier = readdirSync(racine).map((d) => join(racine, d, 'wifi_state.json')).find((f) => existsSync(f));
  expect(fichier).toBeDefined();
  const journal = fichier!.replace(/\.json$/, '.journal');
  const lignes = existsSync(journal) ? readFileSync(journal, 'utf8').split('\n').filter(Boolean) : [];
  const numeros = [JSON.parse(readFileSync(fichier!, 'utf8')).sequence as number, ...lignes.map((l) => JSON.parse(l).seq as number)];
  const appareil = await page.evaluate(() => localStorage.getItem('zorvel-wifi-appareil'));
  expect(appareil).toMatch(/^[0-9a-f]{32}$/);
  appendFileSync(
    journal,
    `{"remplacer":{"appareils":{"c-kadi":{"${appareil}":{"seq":18446744073709551615,"usage":1}}}},"seq":${Math.max(...numeros) + 1}}\n`,
  );
  await demarrerHote();

  // The tab kept its session: its next change must not be taken as one the host applied already.
  await modifierTheme('Après le fichier abîmé');
  await expect.poll(async () => (await lignesPatron()).find((f) => f.id === rencontre.id)?.titre_rencontre, { timeout: 30_000 }).toBe('Après le fichier abîmé');
  await expect.poll(() => id('compteur-brouillons-wifi').count(), { timeout: 30_000 }).toBe(0);
});

it('après une mise à jour, la carte de bienvenue du collaborateur n’offre que « Fermer »', async () => {
  await page.evaluate(() => localStorage.setItem('zorvel-last-seen-app-version', '2.1.0'));
  await page.reload();
  const carte = id('carte-version-installee');
  await carte.waitFor({ timeout: 30_000 });
  expect(await carte.getByRole('button').allTextContents()).toEqual(['Fermer']);
  await capturerPage(page, 'bienvenue-collaborateur', 1280, false);
  await carte.getByRole('button', { name: 'Fermer' }).click();
  await carte.waitFor({ state: 'detached' });
});

it('une longue file envoyée sans que personne ne touche l’écran : la session reste ouverte ; inactive une fois la file partie, elle se ferme', async () => {
  // The page's clock is simulated from here on (the host's is real): minutes pass in a few seconds.
  await page.clock.install();
  await page.reload();
  await id('statut-wifi-secondaire').filter({ hasText: /^Connecté$/ }).waitFor({ timeout: 30_000 });
  // The host takes changes only as the test lets them through: the queue goes out slowly.
  let permises = 0;
  const attentes: (() => void)[] = [];
  const laisser = (n: number) => {
    permises += n;
    attentes.splice(0).forEach((r) => r());
  };
  await page.route('**/api/wifi/mutate', async (route) => {
    while (permises <= 0) await new Promise<void>((r) => attentes.push(r));
    permises--;
    await route.continue();
  });
  const N = 30;
  await page.evaluate(
    ({ n, t }) => {
      const compteur = Number(localStorage.getItem('zorvel-wifi-sequence') ?? 0);
      const file = Array.from({ length: n }, (_, i) => {
        const opUuid = `00000000-0000-4000-8000-${String(700000 + i).padStart(12, '0')}`;
        return {
          op_uuid: opUuid,
          type: 'upsert',
          table: t,
          record: { id: `longue-file-${i}`, code_rencontre: `LF-${i}`, titre_rencontre: `Longue file ${i}`, op_uuid: opUuid },
          base_op: null,
          seq: compteur + 1 + i,
          cree_le: new Date().toISOString(),
          auteur: 'kadi',
        };
      });
      localStorage.setItem('zorvel-wifi-sequence', String(compteur + n));
      localStorage.setItem('zorvel-wifi-offline-queue', JSON.stringify(file));
    },
    { n: N, t: T },
  );
  const traitee = () => page.evaluate(() => Number(localStorage.getItem('zorvel-wifi-file-traitee') ?? 0));
  const depart = await traitee();
  // Six minutes without a touch, each with two changes taken by the host.
  for (let minute = 1; minute <= 6; minute++) {
    laisser(2);
    await expect.poll(traitee, { timeout: 30_000 }).toBeGreaterThanOrEqual(depart + 2 * minute);
    await page.clock.fastForward(60_000);
    expect(await id('ecran-rejoindre-equipe').count(), `minute ${minute}`).toBe(0);
  }
  await id('statut-wifi-secondaire').filter({ hasText: /^Connecté$/ }).waitFor({ timeout: 30_000 });
  laisser(N);
  await expect.poll(() => id('compteur-brouillons-wifi').count(), { timeout: 30_000 }).toBe(0);
  await expect.poll(async () => (await lignesPatron()).filter((f) => String(f.id).startsWith('longue-file-')).length, { timeout: 30_000 }).toBe(N);
  await page.unroute('**/api/wifi/mutate');

  // The queue gone and nobody there: the idle lock still closes the session after five minutes.
  await page.clock.fastForward(5 * 60_000 + 15_000);
  await page.getByText("Session Wi-Fi expirée après 5 minutes d'inactivité.").waitFor({ timeout: 30_000 });
});
