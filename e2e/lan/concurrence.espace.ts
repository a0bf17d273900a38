// Two actors at once on the same records, neither ever losing an acknowledged change: the owner's
// whole application (the real root, its two-second cycle, the native harness and the real LAN host)
// and a collaborator's browser on the private address, running the front end the host serves. The
// owner's bridge may hold back the cycle's pulls (and pushes), as a slow beat would: the host then
// keeps its pending log, and the test chooses which actor's change lands first.
// Runs inside a private network namespace only (lan-concurrence.e2e.ts starts it).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { randomBytes } from 'node:crypto';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { allerEquipe, ouvrirApplicationEquipe } from '../outils/application-equipe';
import type { Navigateur } from '../outils/chromium';
import { installerPontBureau, type Harnais } from '../outils/harnais';
import type { ServeurDev } from '../outils/vite-dev';
import { hacher, premierAcces, requete } from './collaborateur-node';
import { capturerPage } from './page-collaborateur';
import { ADRESSE_PRIVEE } from './espace';
import { rencontre } from './poste-proprietaire';
import { enregistreurRetenant, ouvrirDeuxActeurs } from './acteurs';

const T = 'rencontres_club_entrepreneurs';
const DEPLACE = 'Cette fiche a encore changé pendant votre choix : la version enregistrée maintenant est affichée, choisissez à nouveau.';

let maison: string;
let harnais: Harnais;
let vite: ServeurDev;
let navProprio: Navigateur;
let navCollab: Navigateur;
let proprio: Page;
let collab: Page;

/** Bridge commands answered in the harness's place while listed: the host keeps what it holds. */
const { retenues, enregistreur } = enregistreurRetenant();
const retenir = (...noms: string[]) => noms.forEach((n) => retenues.add(n));
const relacher = () => retenues.clear();
const nombreAppels = (nom: string) => enregistreur.appels.filter((a) => a.nom === nom).length;
/** Waits until the owner's cycle has reached the real host once more, whatever it pulled. */
async function cycleReel() {
  const avant = nombreAppels('tirer_mutations_wifi');
  await expect.poll(() => nombreAppels('tirer_mutations_wifi'), { timeout: 30_000 }).toBeGreaterThan(avant + 1);
}

type Ligne = Record<string, unknown>;
const ligneProprio = (id: string) =>
  proprio.evaluate((a) => window.equipe.magasin.baseLocale.table(a.t).get(a.id), { t: T, id }) as Promise<Ligne | undefined>;
/** The owner's journal entries about one record, in chain order: [user, action, details]. */
const journalFiche = (id: string) =>
  proprio.evaluate(async (cible) => {
    const entrees = await window.equipe.magasin.lireJournalEnOrdre();
    return entrees.filter((e) => e.cible === cible).map((e) => [e.utilisateur, e.action, e.details]);
  }, `${T}:${id}`);
/** Each version number of the record is journalled once: one content per version. */
async function versionsUniques(id: string) {
  const versions = (await journalFiche(id)).map((e) => e[2]);
  expect(new Set(versions).size, versions.join(', ')).toBe(versions.length);
}
const conflitsStockes = () =>
  proprio.evaluate(async () => ((await window.equipe.magasin.baseLocale.meta.get('conflits_en_attente'))?.valeur ?? []) as unknown[]);

const dialogue = (page: Page) => page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
/** The dialog's two version columns for one field label: [local, distant]. */
const colonnes = (page: Page, libelle: string) => dialogue(page).locator('tr', { has: page.locator('th', { hasText: libelle }) }).locator('td').allTextContents();

/** Opens the meetings module from the side bar, back to its list. */
async function ouvrirRencontres(page: Page) {
  await page.getByTestId('nav-module4').click();
  await page.getByTestId('module-module4').waitFor({ timeout: 30_000 });
  if (await page.getByTestId('champ-titre_rencontre').isVisible()) return;
}
const rangee = (page: Page, n: number) => page.locator('tr', { has: page.getByLabel(`Sélectionner VLN-00${n}`, { exact: true }) });

/** Opens a meeting's form from the list and types a theme; saves unless told not to. */
async function modifier(page: Page, n: number, titre: string, enregistrer = true) {
  await ouvrirRencontres(page);
  await rangee(page, n).getByRole('button', { name: 'Modifier' }).click();
  await page.getByTestId('champ-titre_rencontre').fill(titre);
  if (!enregistrer) return;
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('champ-titre_rencontre').waitFor({ state: 'detached', timeout: 30_000 });
}
/** The collaborator deletes a meeting from its list, after the list's confirmation. */
async function supprimerChezCollab(n: number) {
  await ouvrirRencontres(collab);
  await collab.getByLabel(`Sélectionner VLN-00${n}`, { exact: true }).check();
  await collab.getByRole('button', { name: 'Supprimer (1)' }).click();
  await collab.getByTestId('confirmer-suppression').click();
  await rangee(collab, n).waitFor({ state: 'detached', timeout: 30_000 });
}
/** The collaborator's list shows this theme for the meeting (its working copy read from the host). */
const titreChezCollab = async (n: number) => (await rangee(collab, n).textContent({ timeout: 5000 }).catch(() => '')) ?? '';

/** Invites through the Équipe form; answers the code shown. */
async function inviter(nom: string, acces: { identifiant: string; pin: string; motDePasse: string } | null, role?: string) {
  await allerEquipe(proprio);
  const avant = await proprio.evaluate(() => document.querySelector('[data-testid="code-invitation-genere"]')?.textContent ?? null);
  await proprio.getByTestId('collab-nom').fill(nom);
  if (role) await proprio.locator('#collab-role').selectOption(role);
  if (acces) {
    const ouvertes = await proprio.locator('details.zorvel-equipe-options').evaluate((d) => (d as HTMLDetailsElement).open);
    if (!ouvertes) await proprio.locator('details.zorvel-equipe-options > summary').click();
    await proprio.getByTestId('collab-id').fill(acces.identifiant);
    await proprio.getByTestId('collab-pin').fill(acces.pin);
    await proprio.getByTestId('collab-mdp').fill(acces.motDePasse);
  }
  await proprio.getByTestId('btn-creer-collab').click();
  // Waited for without expect.poll: hooks call this too.
  const code = proprio.getByTestId('code-invitation-genere');
  const fin = Date.now() + 30_000;
  let texte = avant;
  while (texte === avant && Date.now() < fin) {
    await new Promise((r) => setTimeout(r, 100));
    texte = await code.textContent({ timeout: 100 }).catch(() => avant);
  }
  return (texte ?? '').replace(/\D/g, '');
}

beforeAll(async () => {
  ({ maison, harnais, vite, navProprio, navCollab } = await ouvrirDeuxActeurs('concurrence'));
  proprio = navProprio.page;
  collab = navCollab.page;
  await installerPontBureau(proprio, harnais.url, enregistreur);
  await ouvrirApplicationEquipe(proprio, vite.url, [{ id: '0-chef', identifiant: 'chef', nom_complet: 'Jean Mabiala', role: 'proprietaire' }], '0-chef');
  await proprio.evaluate(async (a) => window.equipe.magasin.baseLocale.table(a.t).bulkPut(a.lignes), { t: T, lignes: [1, 2, 3, 5, 6].map(rencontre) });
  await allerEquipe(proprio);
  await proprio.getByTestId('btn-toggle-wifi').click();
  await proprio.getByTestId('badge-serveur-wifi').filter({ hasText: "Partage d'équipe actif" }).waitFor({ timeout: 30_000 });
}, 120_000);

// A failed step must not leave the next ones without a cycle.
afterEach(relacher);

afterAll(async () => {
  await navCollab?.fermer();
  await navProprio?.fermer();
  await vite?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

describe('un retrait juste après un premier accès', () => {
  it('garde les accès que le collaborateur a choisis ; « Réactiver » le rend tel qu’il les a faits', async () => {
    const code = await inviter('Bruno Okemba', { identifiant: 'bruno', pin: '246810', motDePasse: 'secret1' });
    // The account reaches the host with the push that follows its creation.
    await expect.poll(async () => (await requete('GET', '/api/wifi/salt?identifiant=bruno')).corps.premier_acces, { timeout: 30_000 }).toBe(true);
    const sel = await requete('GET', '/api/wifi/salt?identifiant=bruno');
    const selHex = String(sel.corps.sel_hex);
    const nouveauSel = randomBytes(16).toString('hex');
    // The first access lands on the host; the owner withdraws before any pull brings it back.
    retenir('tirer_mutations_wifi');
    const connexion = await premierAcces({
      identifiant: 'bruno',
      code,
      sel: selHex,
      pin: '246810',
      motDePasse: 'secret1',
      nouveauSel,
      nouveauPin: '135790',
      nouveauMotDePasse: 'nouveau-secret',
      appareil: 'Tablette Bruno',
    });
    expect(connexion.statut, JSON.stringify(connexion.corps)).toBe(200);
    await proprio.getByTestId('btn-retirer-collab-bruno').click();
    await expect.poll(() => proprio.getByTestId('message-equipe').textContent(), { timeout: 30_000 }).toBe(
      "Bruno Okemba a été retiré de l'équipe immédiatement.",
    );
    expect((await requete('GET', '/api/wifi/snapshot', { jeton: String(connexion.corps.token) })).statut).toBe(401);
    relacher();
    await cycleReel();
    const compte = () =>
      proprio.evaluate(async () => (await window.equipe.magasin.baseLocale.comptes.toArray()).find((c) => c.identifiant === 'bruno'));
    await expect.poll(compte, { timeout: 30_000 }).toMatchObject({
      actif: false,
      premier_acces: false,
      sel_hex: nouveauSel,
      pin_hash_hex: hacher('135790', nouveauSel),
      mot_de_passe_hash_hex: hacher('nouveau-secret', nouveauSel),
      reconnect_secret: '',
    });

    await proprio.getByTestId('btn-retirer-collab-bruno').click();
    await expect.poll(compte, { timeout: 30_000 }).toMatchObject({ actif: true, premier_acces: false, sel_hex: nouveauSel });
    await cycleReel();
    // The host holds the chosen credentials: the collaborator logs in with them, not the initial ones.
    expect((await requete('GET', '/api/wifi/salt?identifiant=bruno')).corps).toMatchObject({ premier_acces: false, sel_hex: nouveauSel });
    const reconnexion = await requete('POST', '/api/wifi/login', {
      corps: {
        identifiant: 'bruno',
        pin_hash_hex: hacher('135790', nouveauSel),
        mot_de_passe_hash_hex: hacher('nouveau-secret', nouveauSel),
        device_label: 'Tablette Bruno',
      },
    });
    expect(reconnexion.statut, JSON.stringify(reconnexion.corps)).toBe(200);
  });
});

describe('deux acteurs sur les mêmes fiches', () => {
  beforeAll(async () => {
    // A manager: the one collaborator role that may delete.
    const code = await inviter('Kadi Mbemba', null, 'gestionnaire');
    await collab.goto(`http://${ADRESSE_PRIVEE}:47820/rejoindre-equipe?invite=${code}&express=1`);
    expect(await collab.evaluate(() => window.isSecureContext)).toBe(false);
    await collab.getByTestId('btn-verifier-invitation-wifi').click({ timeout: 30_000 });
    await collab.getByTestId('bloc-attente-approbation-wifi').waitFor({ timeout: 30_000 });
    await proprio.getByTestId('btn-accepter-demande-wifi').click({ timeout: 30_000 });
    await collab.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 30_000 });
    await ouvrirRencontres(collab);
    await ouvrirRencontres(proprio);
  }, 90_000);

  it('une modification tirée faite sur une version plus ancienne que celle du patron devient un conflit, qui survit au rechargement', async () => {
    // The owner's edit stays on the owner's device: no beat reaches the host in between.
    retenir('tirer_mutations_wifi', 'maj_snapshot_wifi');
    await modifier(proprio, 1, 'Titre du patron');
    await modifier(collab, 1, 'Titre de Kadi');
    expect(await ligneProprio('rencontre-1')).toMatchObject({ titre_rencontre: 'Titre du patron', version_enregistrement: 2 });
    relacher();

    await dialogue(proprio).waitFor({ timeout: 30_000 });
    expect(await dialogue(proprio).getByRole('heading').textContent()).toBe('Conflit de synchronisation (1 restant)');
    expect(await colonnes(proprio, 'Thème de la rencontre')).toEqual(['Titre du patron', 'Titre de Kadi']);
    expect(await ligneProprio('rencontre-1')).toMatchObject({ titre_rencontre: 'Titre du patron', version_enregistrement: 2 });
    expect(await conflitsStockes()).toHaveLength(1);

    // The host handed the change over once: only the stored conflict still holds it.
    await proprio.reload();
    await dialogue(proprio).waitFor({ timeout: 30_000 });
    expect(await colonnes(proprio, 'Thème de la rencontre')).toEqual(['Titre du patron', 'Titre de Kadi']);

    await proprio.getByTestId('conflit-prendre-distant').click();
    await dialogue(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    expect(await ligneProprio('rencontre-1')).toMatchObject({ titre_rencontre: 'Titre de Kadi', version_enregistrement: 3 });
    expect(await conflitsStockes()).toEqual([]);
    expect((await journalFiche('rencontre-1')).map((e) => e.slice(1))).toEqual([
      ['MODIFICATION', 'version=2'],
      ['CONFLIT_RESOLU_DISTANT', 'version=3'],
    ]);
    await expect.poll(() => titreChezCollab(1), { timeout: 30_000 }).toContain('Titre de Kadi');
  });

  it('le formulaire du patron ouvert avant une modification reçue ne l’écrase pas : le conflit, puis son choix', async () => {
    await modifier(proprio, 2, 'Titre du patron (formulaire)', false);
    await modifier(collab, 2, 'Titre de Kadi pendant le formulaire');
    await expect.poll(() => ligneProprio('rencontre-2'), { timeout: 30_000 }).toMatchObject({
      titre_rencontre: 'Titre de Kadi pendant le formulaire',
      version_enregistrement: 2,
    });
    await proprio.getByTestId('bouton-enregistrer').click();
    await dialogue(proprio).waitFor({ timeout: 30_000 });
    expect(await colonnes(proprio, 'Thème de la rencontre')).toEqual(['Titre du patron (formulaire)', 'Titre de Kadi pendant le formulaire']);
    expect(await ligneProprio('rencontre-2')).toMatchObject({ titre_rencontre: 'Titre de Kadi pendant le formulaire', version_enregistrement: 2 });

    await proprio.getByTestId('conflit-garder-local').click();
    await dialogue(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    expect(await ligneProprio('rencontre-2')).toMatchObject({
      titre_rencontre: 'Titre du patron (formulaire)',
      lieu_accueil: 'Hôtel Atlantic',
      cree_le: '2026-01-02T08:00:00.000Z',
      version_enregistrement: 3,
    });
    await versionsUniques('rencontre-2');
    await expect.poll(() => titreChezCollab(2), { timeout: 30_000 }).toContain('Titre du patron (formulaire)');
  });

  it('un conflit de paquet réglé après l’arrivée d’une modification la montre au lieu de l’écraser', async () => {
    const paquet = join(maison, 'sync-vln-1.json');
    // A new record listed twice is one record, counted once.
    const neuve = { ...rencontre(4), version_enregistrement: 2 };
    const lignes = [{ ...rencontre(3), titre_rencontre: 'Titre du paquet', op_uuid: 'op-paquet' }, rencontre(4), neuve];
    writeFileSync(paquet, JSON.stringify({ version_format: 1, tables: { [T]: lignes }, tombstones: [] }));
    await allerEquipe(proprio);
    await proprio.getByTestId('input-importer-paquet-sync').setInputFiles(paquet);
    await dialogue(proprio).waitFor({ timeout: 30_000 });
    expect(await proprio.getByTestId('message-equipe').textContent()).toBe(
      'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.',
    );
    expect(await ligneProprio('rencontre-4')).toMatchObject({ version_enregistrement: 2 });
    expect(await colonnes(proprio, 'Thème de la rencontre')).toEqual(['Rencontre 3', 'Titre du paquet']);

    await modifier(collab, 3, 'Titre de Kadi pendant le choix');
    await expect.poll(() => ligneProprio('rencontre-3'), { timeout: 30_000 }).toMatchObject({ titre_rencontre: 'Titre de Kadi pendant le choix', version_enregistrement: 2 });

    await proprio.getByTestId('conflit-garder-local').click();
    await expect.poll(() => dialogue(proprio).getByRole('alert').textContent().catch(() => ''), { timeout: 30_000 }).toBe(DEPLACE);
    expect(await colonnes(proprio, 'Thème de la rencontre')).toEqual(['Titre de Kadi pendant le choix', 'Titre du paquet']);
    expect(await dialogue(proprio).locator('thead').textContent()).toContain('Ma version locale (v2)');
    await capturerPage(proprio, 'conflit-deplace', 1280, false);
    expect(await ligneProprio('rencontre-3')).toMatchObject({ titre_rencontre: 'Titre de Kadi pendant le choix', version_enregistrement: 2 });

    await proprio.getByTestId('conflit-prendre-distant').click();
    await dialogue(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    expect(await ligneProprio('rencontre-3')).toMatchObject({ titre_rencontre: 'Titre du paquet', version_enregistrement: 3 });
    await versionsUniques('rencontre-3');
    await expect.poll(() => titreChezCollab(3), { timeout: 30_000 }).toContain('Titre du paquet');
  });

  it('une suppression tirée d’une fiche que le patron a modifiée depuis attend en conflit ; « Reporter » n’écrit rien, garder la suppression la supprime', async () => {
    // The owner's edit stays on the owner's device while the collaborator deletes the version it saw.
    retenir('tirer_mutations_wifi', 'maj_snapshot_wifi');
    await modifier(proprio, 5, 'Titre du patron avant la suppression');
    await supprimerChezCollab(5);
    relacher();

    await dialogue(proprio).waitFor({ timeout: 30_000 });
    expect(await colonnes(proprio, 'Thème de la rencontre')).toEqual(['Titre du patron avant la suppression', '—']);
    await capturerPage(proprio, 'conflit-suppression', 1280, false);
    const modifiee = { titre_rencontre: 'Titre du patron avant la suppression', version_enregistrement: 2 };
    expect(await ligneProprio('rencontre-5')).toMatchObject(modifiee);
    expect(await conflitsStockes()).toHaveLength(1);

    await dialogue(proprio).getByRole('button', { name: 'Reporter' }).click();
    await dialogue(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    await cycleReel();
    expect(await ligneProprio('rencontre-5')).toMatchObject(modifiee);
    expect((await journalFiche('rencontre-5')).map((e) => e.slice(1))).toEqual([['MODIFICATION', 'version=2']]);
    expect(await conflitsStockes()).toHaveLength(1);

    await proprio.reload();
    await dialogue(proprio).waitFor({ timeout: 30_000 });
    await proprio.getByTestId('conflit-prendre-distant').click();
    await dialogue(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    expect(await ligneProprio('rencontre-5')).toBeUndefined();
    expect(await conflitsStockes()).toEqual([]);
    expect((await journalFiche('rencontre-5')).map((e) => e.slice(1))).toEqual([
      ['MODIFICATION', 'version=2'],
      ['CONFLIT_RESOLU_DISTANT', 'version=3'],
    ]);
    const tombstones = await proprio.evaluate(() => window.equipe.magasin.lireTombstones());
    expect(tombstones.filter((t) => t.id === 'rencontre-5')).toHaveLength(1);
    await ouvrirRencontres(proprio);
  });

  it('le formulaire du patron enregistré après une suppression reçue ne recrée pas la fiche en silence : conflit, puis le formulaire gardé', async () => {
    await modifier(proprio, 6, 'Titre du patron (formulaire 6)', false);
    await supprimerChezCollab(6);
    await expect.poll(() => ligneProprio('rencontre-6'), { timeout: 30_000 }).toBeUndefined();

    await proprio.getByTestId('bouton-enregistrer').click();
    await dialogue(proprio).waitFor({ timeout: 30_000 });
    expect(await colonnes(proprio, 'Thème de la rencontre')).toEqual(['Titre du patron (formulaire 6)', '—']);
    expect(await ligneProprio('rencontre-6')).toBeUndefined();
    expect(await journalFiche('rencontre-6')).toEqual([]);

    await proprio.getByTestId('conflit-garder-local').click();
    await dialogue(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    // Brought back by choice, as a record created now.
    const recreee = await ligneProprio('rencontre-6');
    expect(recreee).toMatchObject({ titre_rencontre: 'Titre du patron (formulaire 6)', lieu_accueil: 'Hôtel Atlantic' });
    expect(recreee?.cree_le).toBe(recreee?.modifie_le);
    expect((await journalFiche('rencontre-6')).map((e) => e[1])).toEqual(['CONFLIT_RESOLU_LOCAL']);
    const tombstones = await proprio.evaluate(() => window.equipe.magasin.lireTombstones());
    expect(tombstones.filter((t) => t.id === 'rencontre-6')).toEqual([]);
    await expect.poll(() => titreChezCollab(6), { timeout: 30_000 }).toContain('Titre du patron (formulaire 6)');
  });
});
