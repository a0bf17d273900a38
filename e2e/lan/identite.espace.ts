// Changes matched by the identity of the row they were made from, with the real actors: the owner's
// whole application (the real root, its two-second cycle, the native harness and the real LAN host)
// and a collaborator's browser on the private address, running the front end the host serves, taken
// off the network and back as a phone leaves the Wi-Fi. Every check reads both databases, the host
// and the journal: an offline collaborator's changes against the owner's edits, a deletion against
// an edit, a restore between a read and a change, a form's values put off.
// Runs inside a private network namespace only (lan-identite.e2e.ts starts it).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { rmSync } from 'node:fs';
import type { Page } from 'playwright-core';
import type { Navigateur } from '../outils/chromium';
import type { Harnais } from '../outils/harnais';
import type { ServeurDev } from '../outils/vite-dev';
import {
  colonnesConflit,
  dialogueConflit,
  fileCollaborateur,
  journalFiche,
  ligneProprietaire,
  modifierRencontre,
  ouvrirEquipePartagee,
  ouvrirRencontres,
  supprimerRencontre,
  T_RENCONTRES as T,
  texteRangee,
  enregistreurRetenant,
} from './acteurs';
import { capturerPage } from './page-collaborateur';
import { rencontre } from './poste-proprietaire';
import { requete } from './collaborateur-node';

let maison: string;
let harnais: Harnais;
let vite: ServeurDev;
let navProprio: Navigateur;
let navCollab: Navigateur;
let proprio: Page;
let collab: Page;

/** Bridge commands answered in the harness's place while listed: the host keeps what it holds. */
const { retenues, enregistreur } = enregistreurRetenant();
const nombreAppels = (nom: string) => enregistreur.appels.filter((a) => a.nom === nom).length;
/**
 * The row of record `id` in a pushed snapshot's meetings table, or undefined when that table carries
 * no such row; null when the push does not carry the table at all (the host keeps it as it holds it,
 * under its token), which says nothing of the row.
 */
function rangeePubliee(snapshotJson: string, id: string): Record<string, unknown> | undefined | null {
  const tables = (JSON.parse(snapshotJson) as { tables?: Record<string, unknown> }).tables;
  const lignes = tables?.[T];
  if (!Array.isArray(lignes)) return null;
  return (lignes as Record<string, unknown>[]).find((l) => l.id === id);
}
/**
 * Runs the owner's `action` (a change of its own data), then waits until its cycle has pushed to the
 * real host a snapshot where record `id` reads `titre`, or is gone (`null`): a push that started
 * while the action was still writing carries an earlier state.
 */
async function publieApres(action: () => Promise<unknown>, id: string, titre: string | null) {
  const avant = enregistreur.appels.length;
  await action();
  const publie = () =>
    enregistreur.appels.slice(avant).some((a) => {
      if (a.nom !== 'maj_snapshot_wifi') return false;
      const rangee = rangeePubliee(String(a.args.snapshotJson), id);
      if (rangee === null) return false;
      return titre === null ? rangee === undefined : rangee?.titre_rencontre === titre;
    });
  await expect.poll(publie, { timeout: 30_000 }).toBe(true);
}
/** Waits until the owner's cycle has run once more, whole, against the real host. */
async function cycleReel() {
  const avant = nombreAppels('tirer_mutations_wifi');
  await expect.poll(() => nombreAppels('tirer_mutations_wifi'), { timeout: 30_000 }).toBeGreaterThan(avant + 1);
}

/** The collaborator's phone leaves the Wi-Fi, or comes back (its beat then sends by itself). */
const reseauCollab = (present: boolean) => navCollab.contexte.setOffline(!present);
const messageCollab = async () => (await collab.getByTestId('message-info-module').locator('span').first().textContent({ timeout: 30_000 })) ?? '';

beforeAll(async () => {
  ({ maison, harnais, vite, navProprio, navCollab, proprio, collab } = await ouvrirEquipePartagee('identite', enregistreur, (p) =>
    p.evaluate(async (a) => window.equipe.magasin.baseLocale.table(a.t).bulkPut(a.lignes), { t: T, lignes: [1, 2, 3, 4, 5, 6, 7, 8, 9].map(rencontre) }),
  ));
}, 150_000);

// A failed step must not leave the next ones without a cycle, a network, or under a dialog.
afterEach(async () => {
  retenues.clear();
  await reseauCollab(true);
  if (await dialogueConflit(collab).isVisible()) await collab.getByTestId('conflit-prendre-distant').click();
  if (await dialogueConflit(proprio).isVisible()) await dialogueConflit(proprio).getByRole('button', { name: 'Reporter' }).click();
});

afterAll(async () => {
  await navCollab?.fermer();
  await navProprio?.fermer();
  await vite?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

describe('un collaborateur hors ligne face aux modifications du patron', () => {
  it.each([
    ['modifie deux fois ; le patron une fois', 1, ['Kadi, première', 'Kadi, seconde'], ['Patron']],
    ['modifie puis supprime ; le patron deux fois', 2, ['Kadi, première', null], ['Patron, première', 'Patron, seconde']],
  ] as const)('%s : la modification du patron reste, rien de la file ne disparaît, « Prendre la version distante » la donne', async (_cas, n, kadi, patron) => {
    await expect.poll(() => texteRangee(collab, n), { timeout: 30_000 }).toContain(`Rencontre ${n}`);
    await reseauCollab(false);
    for (const titre of kadi) {
      if (titre === null) await supprimerRencontre(collab, n);
      else {
        await modifierRencontre(collab, n, titre);
        expect(await messageCollab()).toMatch(/^Hors ligne/);
      }
    }
    expect(await fileCollaborateur(collab)).toHaveLength(kadi.length);
    await publieApres(
      async () => {
        for (const titre of patron) await modifierRencontre(proprio, n, titre);
      },
      `rencontre-${n}`,
      patron[patron.length - 1],
    );

    await reseauCollab(true);
    await dialogueConflit(collab).waitFor({ timeout: 30_000 });
    const derniere = patron[patron.length - 1];
    const locale = kadi[kadi.length - 1];
    // One dialog for the record: the collaborator's latest version against the owner's.
    expect(await dialogueConflit(collab).getByRole('heading').textContent()).toBe('Conflit de synchronisation (1 restant)');
    expect(await colonnesConflit(collab, 'Thème de la rencontre')).toEqual([locale ?? '—', derniere]);
    if (locale === null) {
      expect(await collab.getByTestId('conflit-suppression').textContent()).toMatch(/^Ma version locale : fiche supprimée sur cet appareil par \S+ le /);
      await capturerPage(collab, 'conflit-suppression-locale', 1280, false);
    }
    // Nothing queued vanished: both changes are held until a person chooses.
    expect((await fileCollaborateur(collab)).map((o) => o.attente)).toEqual(kadi.map(() => 'conflit'));
    expect(await ligneProprietaire(proprio, `rencontre-${n}`)).toMatchObject({ titre_rencontre: derniere });

    await collab.getByTestId('conflit-prendre-distant').click();
    await dialogueConflit(collab).waitFor({ state: 'detached', timeout: 30_000 });
    expect(await fileCollaborateur(collab)).toEqual([]);
    await expect.poll(() => texteRangee(collab, n), { timeout: 30_000 }).toContain(derniere);
    expect(await ligneProprietaire(proprio, `rencontre-${n}`)).toMatchObject({ titre_rencontre: derniere, version_enregistrement: 1 + patron.length });
    // Only the owner's edits reached the journal.
    expect((await journalFiche(proprio, `rencontre-${n}`)).map((e) => e[0])).toEqual(patron.map(() => 'chef'));
  });
});

describe('le patron supprime une fiche qu’un collaborateur modifie', () => {
  it('une modification en file : un conflit qui dit qui l’a supprimée ; jamais la fiche ne revient seule', async () => {
    await reseauCollab(false);
    await modifierRencontre(collab, 3, 'Kadi hors ligne');
    await publieApres(() => supprimerRencontre(proprio, 3), 'rencontre-3', null);

    await reseauCollab(true);
    await dialogueConflit(collab).waitFor({ timeout: 30_000 });
    expect(await colonnesConflit(collab, 'Thème de la rencontre')).toEqual(['Kadi hors ligne', '—']);
    expect(await collab.getByTestId('conflit-suppression').textContent()).toMatch(/^Version distante : fiche supprimée sur l'autre appareil par chef le \d\d\/\d\d\/\d{4} à \d\d:\d\d\.$/);
    await capturerPage(collab, 'conflit-supprimee-ailleurs', 1280, false);
    await cycleReel();
    expect(await ligneProprietaire(proprio, 'rencontre-3')).toBeUndefined();

    await collab.getByTestId('conflit-prendre-distant').click();
    await dialogueConflit(collab).waitFor({ state: 'detached', timeout: 30_000 });
    await cycleReel();
    expect(await ligneProprietaire(proprio, 'rencontre-3')).toBeUndefined();
    expect(await texteRangee(collab, 3)).toBe('');
    expect(await journalFiche(proprio, 'rencontre-3')).toEqual([]);
  });

  it('un formulaire ouvert avant la suppression : un conflit ; « Garder ma version locale » la ramène, par choix', async () => {
    await modifierRencontre(collab, 4, 'Kadi dans le formulaire', false);
    await publieApres(() => supprimerRencontre(proprio, 4), 'rencontre-4', null);
    await collab.getByTestId('bouton-enregistrer').click();
    await dialogueConflit(collab).waitFor({ timeout: 30_000 });
    expect(await colonnesConflit(collab, 'Thème de la rencontre')).toEqual(['Kadi dans le formulaire', '—']);
    expect(await ligneProprietaire(proprio, 'rencontre-4')).toBeUndefined();

    await collab.getByTestId('conflit-garder-local').click();
    await dialogueConflit(collab).waitFor({ state: 'detached', timeout: 30_000 });
    await expect.poll(() => ligneProprietaire(proprio, 'rencontre-4'), { timeout: 30_000 }).toMatchObject({ titre_rencontre: 'Kadi dans le formulaire' });
    const journal = await journalFiche(proprio, 'rencontre-4');
    expect(journal.map((e) => e[1])).toEqual(['CREATION']);
    expect(journal.at(-1)?.[0]).not.toBe('chef');
  });

  it('la modification reçue par l’hôte avant la suppression : chez le patron, un conflit face à sa suppression', async () => {
    // The owner's deletion stays on the owner's device while the host takes the collaborator's edit.
    retenues.add('tirer_mutations_wifi').add('maj_snapshot_wifi');
    await supprimerRencontre(proprio, 5);
    await modifierRencontre(collab, 5, 'Kadi avant la suppression');
    expect(await fileCollaborateur(collab)).toEqual([]);
    retenues.clear();

    await dialogueConflit(proprio).waitFor({ timeout: 30_000 });
    expect(await colonnesConflit(proprio, 'Thème de la rencontre')).toEqual(['—', 'Kadi avant la suppression']);
    expect(await proprio.getByTestId('conflit-suppression').textContent()).toMatch(/^Ma version locale : fiche supprimée sur cet appareil par chef le /);
    await capturerPage(proprio, 'conflit-supprimee-ici', 1280, false);
    await cycleReel();
    expect(await ligneProprietaire(proprio, 'rencontre-5')).toBeUndefined();
    await expect.poll(() => texteRangee(collab, 5), { timeout: 30_000 }).toBe('');

    await proprio.getByTestId('conflit-prendre-distant').click();
    await dialogueConflit(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    expect(await ligneProprietaire(proprio, 'rencontre-5')).toMatchObject({ titre_rencontre: 'Kadi avant la suppression' });
    expect((await journalFiche(proprio, 'rencontre-5')).map((e) => e[1])).toEqual(['CONFLIT_RESOLU_DISTANT']);
  });

  it('un conflit réglé par le patron dont la confirmation s’est perdue : l’hôte le remet, personne n’est interrogé deux fois', async () => {
    retenues.add('tirer_mutations_wifi').add('maj_snapshot_wifi');
    await modifierRencontre(collab, 8, 'Kadi sur la 8');
    expect(await fileCollaborateur(collab)).toEqual([]);
    await modifierRencontre(proprio, 8, 'Patron sur la 8');
    // Every confirmation is lost from now on: the host keeps handing the collaborator's edit over.
    retenues.add('confirmer_mutations_wifi');
    retenues.delete('tirer_mutations_wifi');
    retenues.delete('maj_snapshot_wifi');

    await dialogueConflit(proprio).waitFor({ timeout: 30_000 });
    expect(await colonnesConflit(proprio, 'Thème de la rencontre')).toEqual(['Patron sur la 8', 'Kadi sur la 8']);
    await proprio.getByTestId('conflit-garder-local').click();
    await dialogueConflit(proprio).waitFor({ state: 'detached', timeout: 30_000 });
    await cycleReel();
    await cycleReel();
    expect(await dialogueConflit(proprio).isVisible()).toBe(false);
    expect(await ligneProprietaire(proprio, 'rencontre-8')).toMatchObject({ titre_rencontre: 'Patron sur la 8' });
    expect((await journalFiche(proprio, 'rencontre-8')).map((e) => e[1])).toEqual(['MODIFICATION', 'CONFLIT_RESOLU_LOCAL']);

    // The confirmation goes through at last: still one question, one resolution.
    retenues.delete('confirmer_mutations_wifi');
    await cycleReel();
    expect(await dialogueConflit(proprio).isVisible()).toBe(false);
    expect((await journalFiche(proprio, 'rencontre-8')).map((e) => e[1])).toEqual(['MODIFICATION', 'CONFLIT_RESOLU_LOCAL']);
  });
});

it('une sauvegarde restaurée entre la lecture du collaborateur et sa modification en file, puis une modification du patron : un conflit', async () => {
  await proprio.evaluate(async () => {
    (window as unknown as { sauvegarde: unknown }).sauvegarde = await window.equipe.magasin.lireContenuSauvegarde({});
  });
  await modifierRencontre(proprio, 6, 'Patron avant la restauration');
  await expect.poll(() => texteRangee(collab, 6), { timeout: 30_000 }).toContain('Patron avant la restauration');
  await reseauCollab(false);
  await modifierRencontre(collab, 6, 'Kadi après sa lecture');

  await publieApres(
    async () => {
      await proprio.evaluate(() => window.equipe.magasin.restaurerSauvegarde((window as unknown as { sauvegarde: unknown }).sauvegarde, 'chef'));
      await modifierRencontre(proprio, 6, 'Patron après la restauration');
    },
    'rencontre-6',
    'Patron après la restauration',
  );
  const patron = await ligneProprietaire(proprio, 'rencontre-6');
  // The same version number as the row the collaborator read: only its identity tells them apart.
  expect(patron).toMatchObject({ titre_rencontre: 'Patron après la restauration', version_enregistrement: 2 });

  await reseauCollab(true);
  await dialogueConflit(collab).waitFor({ timeout: 30_000 });
  expect(await colonnesConflit(collab, 'Thème de la rencontre')).toEqual(['Kadi après sa lecture', 'Patron après la restauration']);
  expect(await ligneProprietaire(proprio, 'rencontre-6')).toEqual(patron);
  await collab.getByTestId('conflit-prendre-distant').click();
  await dialogueConflit(collab).waitFor({ state: 'detached', timeout: 30_000 });
});

it('« Reporter » sur un conflit du formulaire du patron garde les valeurs tapées pour la prochaine modification', async () => {
  await ouvrirRencontres(collab);
  await modifierRencontre(proprio, 7, 'Patron, tapé avant', false);
  await modifierRencontre(collab, 7, 'Kadi pendant le formulaire');
  await expect.poll(() => ligneProprietaire(proprio, 'rencontre-7'), { timeout: 30_000 }).toMatchObject({ titre_rencontre: 'Kadi pendant le formulaire' });
  await proprio.getByTestId('bouton-enregistrer').click();
  await dialogueConflit(proprio).waitFor({ timeout: 30_000 });
  await dialogueConflit(proprio).getByRole('button', { name: 'Reporter' }).click();
  await dialogueConflit(proprio).waitFor({ state: 'detached', timeout: 30_000 });

  // The record's next form holds the values typed before the conflict.
  await proprio.locator('tr', { has: proprio.getByLabel('Sélectionner VLN-007', { exact: true }) }).getByRole('button', { name: 'Modifier' }).click();
  expect(await proprio.getByTestId('champ-titre_rencontre').inputValue()).toBe('Patron, tapé avant');
  await proprio.getByTestId('bouton-enregistrer').click();
  await dialogueConflit(proprio).waitFor({ timeout: 30_000 });
  expect(await colonnesConflit(proprio, 'Thème de la rencontre')).toEqual(['Patron, tapé avant', 'Kadi pendant le formulaire']);
  await proprio.getByTestId('conflit-garder-local').click();
  await dialogueConflit(proprio).waitFor({ state: 'detached', timeout: 30_000 });
  expect(await ligneProprietaire(proprio, 'rencontre-7')).toMatchObject({ titre_rencontre: 'Patron, tapé avant' });
});

describe('les numéros d’un appareil dont le stockage revient en arrière', () => {
  const CLES = ['zorvel-wifi-sequence', 'zorvel-wifi-offline-queue', 'zorvel-wifi-file-traitee'];
  const modificationsKadi = async (id: string) => (await journalFiche(proprio, id)).filter((e) => e[0] !== 'chef').length;

  it('stockage remis à une copie plus ancienne, l’onglet gardant sa session : la modification en file est reconnue, la suivante arrive chez le patron', async () => {
    const [avant1, avant6] = [await modificationsKadi('rencontre-1'), await modificationsKadi('rencontre-6')];
    await reseauCollab(false);
    await modifierRencontre(collab, 1, 'Kadi, dans la copie');
    // The copy an older backup of the browser profile would put back: this change still queued.
    const copie = await collab.evaluate((cles) => Object.fromEntries(cles.map((c) => [c, localStorage.getItem(c)])), CLES);
    await reseauCollab(true);
    await expect.poll(() => ligneProprietaire(proprio, 'rencontre-1'), { timeout: 30_000 }).toMatchObject({ titre_rencontre: 'Kadi, dans la copie' });
    await modifierRencontre(collab, 2, 'Kadi, après la copie');
    await expect.poll(() => ligneProprietaire(proprio, 'rencontre-2'), { timeout: 30_000 }).toMatchObject({ titre_rencontre: 'Kadi, après la copie' });

    await collab.evaluate((c) => {
      for (const [cle, valeur] of Object.entries(c)) {
        if (valeur === null) localStorage.removeItem(cle);
        else localStorage.setItem(cle, valeur);
      }
    }, copie);
    // The next change takes a number the host applied for another: it must still reach the owner.
    await modifierRencontre(collab, 6, 'Kadi, après la remise en place');
    await expect.poll(() => ligneProprietaire(proprio, 'rencontre-6'), { timeout: 30_000 }).toMatchObject({ titre_rencontre: 'Kadi, après la remise en place' });
    await expect.poll(() => fileCollaborateur(collab), { timeout: 30_000 }).toEqual([]);
    await cycleReel();
    // The change the copy held queued was applied once, not twice.
    expect(await modificationsKadi('rencontre-1')).toBe(avant1 + 1);
    expect(await modificationsKadi('rencontre-6')).toBe(avant6 + 1);
    expect(await ligneProprietaire(proprio, 'rencontre-1')).toMatchObject({ titre_rencontre: 'Kadi, dans la copie' });
  });

  it('« Garder ma version locale » sur une suppression, renvoyé quand l’hôte a oublié l’appareil et l’opération : face à une nouvelle suppression, un conflit ; la fiche ne revient pas seule', async () => {
    await modifierRencontre(collab, 9, 'Kadi garde la 9', false);
    await publieApres(() => supprimerRencontre(proprio, 9), 'rencontre-9', null);
    await collab.getByTestId('bouton-enregistrer').click();
    await dialogueConflit(collab).waitFor({ timeout: 30_000 });

    // The choice reaches the host, which applies it; its answer is lost as the phone leaves the Wi-Fi.
    await collab.route('**/api/wifi/mutate', async (route) => {
      if ((route.request().postDataJSON() as { force?: boolean } | null)?.force !== true) return route.continue();
      await route.fetch();
      await reseauCollab(false);
      await route.abort('internetdisconnected');
    });
    await collab.getByTestId('conflit-garder-local').click();
    await dialogueConflit(collab).waitFor({ state: 'detached', timeout: 30_000 });
    await expect.poll(() => ligneProprietaire(proprio, 'rencontre-9'), { timeout: 30_000 }).toMatchObject({ titre_rencontre: 'Kadi garde la 9' });
    await collab.unroute('**/api/wifi/mutate');
    expect((await fileCollaborateur(collab)).map((o) => [o.force, typeof o.base_op])).toEqual([[true, 'string']]);

    // A colleague deletes the record again.
    await publieApres(() => supprimerRencontre(proprio, 9), 'rencontre-9', null);
    // Then the host forgets the phone's number and the choice's op_uuid: 64 other devices of the same
    // account write since (the host keeps 64 per account), 1,024 changes in all (it keeps 1,000 op_uuids).
    const { identifiant, reconnect_secret } = await collab.evaluate(() => JSON.parse(localStorage.getItem('zorvel-wifi-reconnect-v2') ?? '{}') as Record<string, string>);
    await Promise.all(
      Array.from({ length: 8 }, async (_, groupe) => {
        for (let n = groupe; n < 64; n += 8) {
          const appareil = n.toString(16).padStart(32, '0');
          const r = await requete('POST', '/api/wifi/reconnexion', { corps: { identifiant, reconnect_secret, appareil } });
          expect(r.statut, JSON.stringify(r.corps)).toBe(200);
          for (let seq = 1; seq <= 16; seq++) {
            const corps = { type: 'delete', table: T, op_uuid: `oubli-${n}-${seq}`, id: `absente-${n}-${seq}`, base_op: null, seq };
            const m = await requete('POST', '/api/wifi/mutate', { corps, jeton: String(r.corps.token) });
            expect(m.statut, JSON.stringify(m.corps)).toBe(200);
          }
          // Done: its session goes, so that the account's ten live sessions never revoke a group's in use.
          await requete('POST', '/api/wifi/logout', { jeton: String(r.corps.token) });
        }
      }),
    );

    // The phone comes back: its choice goes again under its number, and meets the newer deletion.
    await reseauCollab(true);
    await dialogueConflit(collab).waitFor({ timeout: 30_000 });
    expect(await colonnesConflit(collab, 'Thème de la rencontre')).toEqual(['Kadi garde la 9', '—']);
    await cycleReel();
    expect(await ligneProprietaire(proprio, 'rencontre-9')).toBeUndefined();
    await collab.getByTestId('conflit-prendre-distant').click();
    await dialogueConflit(collab).waitFor({ state: 'detached', timeout: 30_000 });
    await cycleReel();
    expect(await ligneProprietaire(proprio, 'rencontre-9')).toBeUndefined();
    expect(await fileCollaborateur(collab)).toEqual([]);
  });
});
