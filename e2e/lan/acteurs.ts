// What the owner's application and a collaborator's page do on the meetings' list, as a user does it,
// and what the tests read back from them: shared by the LAN tests that put the two actors at work on
// the same records.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { allerEquipe, ouvrirApplicationEquipe } from '../outils/application-equipe';
import { ouvrirChromium } from '../outils/chromium';
import { demarrerHarnais, installerPontBureau, type EnregistreurAppels } from '../outils/harnais';
import { demarrerViteDev } from '../outils/vite-dev';
import { ADRESSE_PRIVEE } from './espace';

export const T_RENCONTRES = 'rencontres_club_entrepreneurs';
type Ligne = Record<string, unknown>;

/** Opens the meetings module from the side bar, back to its list. */
export async function ouvrirRencontres(page: Page): Promise<void> {
  await page.getByTestId('nav-module4').click();
  await page.getByTestId('module-module4').waitFor({ timeout: 30_000 });
}

export const rangee = (page: Page, n: number) => page.locator('tr', { has: page.getByLabel(`Sélectionner VLN-00${n}`, { exact: true }) });

/** Opens a meeting's form from the list and types a theme; saves unless told not to, and waits for the form to go. */
export async function modifierRencontre(page: Page, n: number, titre: string, enregistrer = true): Promise<void> {
  await ouvrirRencontres(page);
  await rangee(page, n).getByRole('button', { name: 'Modifier' }).click();
  await page.getByTestId('champ-titre_rencontre').fill(titre);
  if (!enregistrer) return;
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('champ-titre_rencontre').waitFor({ state: 'detached', timeout: 30_000 });
}

/** Deletes a meeting from the list, after the list's confirmation. */
export async function supprimerRencontre(page: Page, n: number): Promise<void> {
  await ouvrirRencontres(page);
  await page.getByLabel(`Sélectionner VLN-00${n}`, { exact: true }).check();
  await page.getByRole('button', { name: 'Supprimer (1)' }).click();
  await page.getByTestId('confirmer-suppression').click();
  await rangee(page, n).waitFor({ state: 'detached', timeout: 30_000 });
}

/** The text of a meeting's row in a page's list ("" when the list does not show it). */
export const texteRangee = async (page: Page, n: number) => (await rangee(page, n).textContent({ timeout: 2000 }).catch(() => '')) ?? '';

export const dialogueConflit = (page: Page) => page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });

/** The dialog's two version columns for one field label: [local, distant]. */
export const colonnesConflit = (page: Page, libelle: string) =>
  dialogueConflit(page).locator('tr', { has: page.locator('th', { hasText: libelle }) }).locator('td').allTextContents();

/** The owner's stored row (the page lends its store as `window.equipe`). */
export const ligneProprietaire = (page: Page, id: string) =>
  page.evaluate((a) => window.equipe.magasin.baseLocale.table(a.t).get(a.id), { t: T_RENCONTRES, id }) as Promise<Ligne | undefined>;

/** The owner's journal entries about one record, in chain order: [user, action, details]. */
export const journalFiche = (page: Page, id: string) =>
  page.evaluate(async (cible) => {
    const entrees = await window.equipe.magasin.lireJournalEnOrdre();
    return entrees.filter((e) => e.cible === cible).map((e) => [e.utilisateur, e.action, e.details]);
  }, `${T_RENCONTRES}:${id}`);

/** The collaborator's queue as its page stores it. */
export const fileCollaborateur = (page: Page) =>
  page.evaluate(() => {
    const brute = JSON.parse(localStorage.getItem('zorvel-wifi-offline-queue') ?? '[]') as Ligne[];
    const traitee = Number(localStorage.getItem('zorvel-wifi-file-traitee') ?? 0);
    return brute.filter((o) => o.attente === 'conflit' || typeof o.seq !== 'number' || o.seq > traitee);
  });

/** Waits, outside a test (hooks cannot poll), until `f` answers what `accepte` takes. */
export async function attendreQue<T>(f: () => Promise<T>, accepte: (v: T) => boolean, delaiMs: number, quoi: string): Promise<T> {
  const fin = Date.now() + delaiMs;
  for (;;) {
    const v = await f();
    if (accepte(v)) return v;
    if (Date.now() > fin) throw new Error(`délai dépassé : ${quoi} (${JSON.stringify(v)})`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Invites through the Équipe form; answers the code shown. */
export async function inviter(proprio: Page, nom: string, role?: string): Promise<string> {
  await allerEquipe(proprio);
  const avant = await proprio.evaluate(() => document.querySelector('[data-testid="code-invitation-genere"]')?.textContent ?? null);
  await proprio.getByTestId('collab-nom').fill(nom);
  if (role) await proprio.locator('#collab-role').selectOption(role);
  await proprio.getByTestId('btn-creer-collab').click();
  const code = proprio.getByTestId('code-invitation-genere');
  const fin = Date.now() + 30_000;
  let texte = avant;
  while (texte === avant && Date.now() < fin) {
    await new Promise((r) => setTimeout(r, 100));
    texte = await code.textContent({ timeout: 100 }).catch(() => avant);
  }
  return (texte ?? '').replace(/\D/g, '');
}

/**
 * A recorder of the owner's bridge calls that answers `tirer_mutations_wifi`, `maj_snapshot_wifi` and
 * `confirmer_mutations_wifi` in the harness's place while they are listed in `retenues`: the host then keeps what it holds.
 * `observer` sees each call's name first.
 */
export function enregistreurRetenant(observer?: (nom: string) => void): { retenues: Set<string>; enregistreur: EnregistreurAppels } {
  const retenues = new Set<string>();
  const enregistreur: EnregistreurAppels = {
    appels: [],
    repondre(nom) {
      observer?.(nom);
      if (!retenues.has(nom)) return undefined;
      if (nom === 'tirer_mutations_wifi') return JSON.stringify({ comptes_maj: null, invitations_maj: null, mutations: [] });
      if (nom === 'maj_snapshot_wifi') return '{"ok":true,"revision":0}';
      // A confirmation lost on its way: the owner reads success, the host hands the batch over again.
      if (nom === 'confirmer_mutations_wifi') return '{"ok":true,"reste":0}';
      return undefined;
    },
  };
  return { retenues, enregistreur };
}

/**
 * The owner starts sharing from the Équipe screen, and invites a manager (the one collaborator role
 * that may delete) who joins by an express code from the collaborator's browser, on the private
 * address (plain http); once the owner accepts, waits until the page can work offline (every piece
 * it may need is in).
 */
export async function partagerEtRejoindre(proprio: Page, collab: Page): Promise<void> {
  await allerEquipe(proprio);
  await proprio.getByTestId('btn-toggle-wifi').click();
  await proprio.getByTestId('badge-serveur-wifi').filter({ hasText: "Partage d'équipe actif" }).waitFor({ timeout: 30_000 });
  const code = await inviter(proprio, 'Kadi Mbemba', 'gestionnaire');
  await collab.goto(`http://${ADRESSE_PRIVEE}:47820/rejoindre-equipe?invite=${code}&express=1`);
  if (await collab.evaluate(() => window.isSecureContext)) throw new Error('la page du collaborateur est un contexte sécurisé');
  await collab.getByTestId('btn-verifier-invitation-wifi').click({ timeout: 30_000 });
  await collab.getByTestId('bloc-attente-approbation-wifi').waitFor({ timeout: 30_000 });
  await proprio.getByTestId('btn-accepter-demande-wifi').click({ timeout: 30_000 });
  await collab.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 30_000 });
  await attendreQue(() => collab.evaluate(() => performance.getEntriesByName('zorvel-collaborateur-hors-ligne-pret').length), (n) => n === 1, 60_000, 'page prête hors ligne');
}

/** The owner's harness in a home folder of its own, a Vite server, and two browsers: the owner's and a collaborator's. */
export async function ouvrirDeuxActeurs(nom: string) {
  const maison = mkdtempSync(join(tmpdir(), `zorvel-${nom}-`));
  const [harnais, vite, navProprio, navCollab] = await Promise.all([
    demarrerHarnais({ env: { HOME: maison, LOCALAPPDATA: join(maison, 'local') } }),
    demarrerViteDev(),
    ouvrirChromium({ largeur: 1280, hauteur: 900 }),
    ouvrirChromium({ largeur: 1280, hauteur: 900 }),
  ]);
  return { maison, harnais, vite, navProprio, navCollab };
}

/**
 * The two actors at work on the same meetings: the owner's application on its harness (its bridge
 * commands seen by `enregistreur`), the club's records put in by `remplir`, the sharing started and
 * a manager joined from the collaborator's browser; both on the meetings' list.
 */
export async function ouvrirEquipePartagee(nom: string, enregistreur: EnregistreurAppels, remplir: (proprio: Page) => Promise<unknown>) {
  const acteurs = await ouvrirDeuxActeurs(nom);
  const proprio = acteurs.navProprio.page;
  const collab = acteurs.navCollab.page;
  await installerPontBureau(proprio, acteurs.harnais.url, enregistreur);
  await ouvrirApplicationEquipe(proprio, acteurs.vite.url, [{ id: '0-chef', identifiant: 'chef', nom_complet: 'Jean Mabiala', role: 'proprietaire' }], '0-chef');
  await remplir(proprio);
  await partagerEtRejoindre(proprio, collab);
  await ouvrirRencontres(collab);
  await ouvrirRencontres(proprio);
  return { ...acteurs, proprio, collab };
}
