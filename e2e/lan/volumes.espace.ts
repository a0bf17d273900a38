// Exactly once at volume, with the real actors: the owner's whole application (the real root, its
// two-second cycle, the native harness and the real LAN host) and a collaborator. A collaborator's
// queue of 1,200 changes whose tab is closed mid-send and reopened; 4,000 changes of 3 kB handed over
// in one pull while the owner's window is closed half-way through writing them. Both databases, the
// host and the journal are read back.
// Runs inside a private network namespace only (lan-volumes.e2e.ts starts it).
import { afterAll, beforeAll, expect, it } from 'vitest';
import { randomUUID } from 'node:crypto';
import { rmSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { allerEquipe, ouvrirApplicationEquipe } from '../outils/application-equipe';
import type { Navigateur } from '../outils/chromium';
import { installerPontBureau, type Harnais } from '../outils/harnais';
import type { ServeurDev } from '../outils/vite-dev';
import { hacher, requete, SEL } from './collaborateur-node';
import { enregistreurRetenant, fileCollaborateur, inviter, ouvrirDeuxActeurs, T_RENCONTRES as T } from './acteurs';
import { ADRESSE_PRIVEE } from './espace';
import { rencontre } from './poste-proprietaire';

const PAGE_APPLICATION = 'e2e/pages/equipe.html';
let maison: string;
let harnais: Harnais;
let vite: ServeurDev;
let navProprio: Navigateur;
let navCollab: Navigateur;
let proprio: Page;

/** Bridge commands held back while listed (the host keeps its log); `apres` runs on each call seen. */
let apres: ((nom: string) => void) | null = null;
const { retenues, enregistreur } = enregistreurRetenant((nom) => apres?.(nom));

type Ligne = Record<string, unknown>;
/** Rows of the owner's database whose id starts with `prefixe`, and the journal's entries by `utilisateur`. */
const etatProprietaire = (page: Page, prefixe: string, utilisateur: string) =>
  page.evaluate(
    async (a) => {
      const m = window.equipe.magasin;
      const lignes = (await m.baseLocale.table(a.t).toArray()).filter((l) => String(l.id).startsWith(a.prefixe));
      const journal = (await m.baseLocale.journal.toArray()).filter((j) => j.utilisateur === a.utilisateur);
      const conflits = (await m.baseLocale.meta.get('conflits_en_attente'))?.valeur ?? [];
      return { lignes, journal: journal.map((j) => j.cible), conflits: conflits as unknown[] };
    },
    { t: T, prefixe, utilisateur },
  ) as Promise<{ lignes: Ligne[]; journal: string[]; conflits: unknown[] }>;

/** What the host still holds for the owner: a pull changes nothing until confirmed. */
async function enAttenteChezHote(): Promise<number> {
  const r = await fetch(`${harnais.url}/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'tirer_mutations_wifi', args: {} }),
  });
  const corps = (await r.json()) as { ok: boolean; valeur: string; erreur?: string };
  if (!corps.ok) throw new Error(`harnais : ${corps.erreur}`);
  const tirage = JSON.parse(corps.valeur) as { mutations: unknown[]; encore: boolean };
  return tirage.encore ? Infinity : tirage.mutations.length;
}

async function ouvrirProprietaire(page: Page) {
  await installerPontBureau(page, harnais.url, enregistreur);
  page.on('pageerror', (e) => console.error('[page]', e.message));
}

beforeAll(async () => {
  ({ maison, harnais, vite, navProprio, navCollab } = await ouvrirDeuxActeurs('volumes'));
  proprio = navProprio.page;
  await ouvrirProprietaire(proprio);
  await ouvrirApplicationEquipe(
    proprio,
    vite.url,
    [
      { id: '0-chef', identifiant: 'chef', nom_complet: 'Jean Mabiala', role: 'proprietaire' },
      // A script's account, logged in by PIN from Node.
      { id: 'c-lot', identifiant: 'lot', nom_complet: 'Envoi en lot', role: 'gestionnaire', sel_hex: SEL, pin_hash_hex: hacher('pin-lot') } as never,
    ],
    '0-chef',
  );
  await proprio.evaluate(async (a) => window.equipe.magasin.baseLocale.table(a.t).bulkPut(a.lignes), { t: T, lignes: [1, 2, 3, 4, 5, 6].map(rencontre) });
  await allerEquipe(proprio);
  await proprio.getByTestId('btn-toggle-wifi').click();
  await proprio.getByTestId('badge-serveur-wifi').filter({ hasText: "Partage d'équipe actif" }).waitFor({ timeout: 30_000 });
}, 120_000);

afterAll(async () => {
  await navCollab?.fermer();
  await navProprio?.fermer();
  await vite?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

it('une file de 1 200 modifications dont l’onglet est fermé en plein envoi, puis rouvert : rien d’appliqué deux fois, aucune modification défaite', async () => {
  const code = await inviter(proprio, 'Kadi Mbemba', 'gestionnaire');
  let collab = navCollab.page;
  await collab.goto(`http://${ADRESSE_PRIVEE}:47820/rejoindre-equipe?invite=${code}&express=1`);
  await collab.getByTestId('btn-verifier-invitation-wifi').click({ timeout: 30_000 });
  await collab.getByTestId('bloc-attente-approbation-wifi').waitFor({ timeout: 30_000 });
  await proprio.getByTestId('btn-accepter-demande-wifi').click({ timeout: 30_000 });
  await collab.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 30_000 });
  await expect.poll(() => collab.evaluate(() => performance.getEntriesByName('zorvel-collaborateur-hors-ligne-pret').length), { timeout: 60_000 }).toBe(1);
  const identifiant = await collab.evaluate(() => JSON.parse(localStorage.getItem('zorvel-wifi-reconnect-v2') ?? '{}').identifiant as string);

  // Off the Wi-Fi, the collaborator works through the afternoon: 200 edits of each of six meetings,
  // each made from the one before, queued as the page queues them.
  await navCollab.contexte.setOffline(true);
  await collab.evaluate(
    ({ auteur, table, uuids }) => {
      const file: Record<string, unknown>[] = [];
      let seq = Number(localStorage.getItem('zorvel-wifi-sequence') ?? 0);
      const bases = new Map<string, string>();
      for (let i = 0; i < 1200; i++) {
        const n = (i % 6) + 1;
        const id = `rencontre-${n}`;
        const op = uuids[i];
        file.push({
          op_uuid: op,
          type: 'upsert',
          table,
          record: { id, code_rencontre: `VLN-00${n}`, titre_rencontre: `Kadi ${n}.${Math.floor(i / 6)}`, op_uuid: op },
          base_op: bases.get(id) ?? `00000000-0000-4000-8000-00000000000${n}`,
          seq: ++seq,
          cree_le: new Date().toISOString(),
          auteur,
        });
        bases.set(id, op);
      }
      localStorage.setItem('zorvel-wifi-sequence', String(seq));
      localStorage.setItem('zorvel-wifi-offline-queue', JSON.stringify(file));
    },
    { auteur: identifiant, table: T, uuids: Array.from({ length: 1200 }, () => randomUUID()) },
  );

  // Back on the Wi-Fi, the page's beat sends the queue; the tab is closed a third of the way through.
  await navCollab.contexte.setOffline(false);
  await expect.poll(() => collab.evaluate(() => Number(localStorage.getItem('zorvel-wifi-file-traitee') ?? 0)), { timeout: 60_000 }).toBeGreaterThan(400);
  await collab.close();

  collab = await navCollab.contexte.newPage();
  await collab.goto(`http://${ADRESSE_PRIVEE}:47820/`);
  // The new tab has no token: it reconnects with the device's record, no PIN asked, then sends the rest.
  await collab.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 30_000 });
  expect(await collab.getByTestId('ecran-rejoindre-equipe').count()).toBe(0);
  await expect.poll(async () => (await fileCollaborateur(collab)).length, { timeout: 120_000 }).toBe(0);

  await expect.poll(async () => (await etatProprietaire(proprio, 'rencontre-', identifiant)).journal.length, { timeout: 60_000 }).toBe(1200);
  const { lignes, journal, conflits } = await etatProprietaire(proprio, 'rencontre-', identifiant);
  // Each change once in the owner's journal; each meeting holds its last edit.
  expect(journal).toHaveLength(1200);
  for (let n = 1; n <= 6; n++) expect(lignes.find((l) => l.id === `rencontre-${n}`)?.titre_rencontre).toBe(`Kadi ${n}.199`);
  expect(conflits).toEqual([]);
  expect(await collab.getByTestId('modal-conflits-sync').count()).toBe(0);
  await expect.poll(enAttenteChezHote, { timeout: 30_000 }).toBe(0);
}, 300_000);

it('4 000 modifications de 3 ko tirées d’un coup, la fenêtre du patron fermée pendant leur écriture : toutes là après réouverture', async () => {
  const connexion = await requete('POST', '/api/wifi/login', {
    corps: { identifiant: 'lot', pin_hash_hex: hacher('pin-lot'), mot_de_passe_hash_hex: '', device_label: 'Script Node', appareil: 'b'.repeat(32) },
  });
  const jeton = String(connexion.corps.token);
  // The owner's cycle holds its pulls while the host takes the changes: they wait in one log.
  retenues.add('tirer_mutations_wifi');
  const texte = 'Compte rendu de la rencontre mensuelle, besoins en trésorerie et mises en relation. '.repeat(36);
  let suivant = 0;
  const envoyer = async () => {
    for (let i = suivant++; i < 4000; i = suivant++) {
      const r = await requete('POST', '/api/wifi/mutate', {
        jeton,
        corps: { type: 'upsert', table: T, op_uuid: randomUUID(), base_op: null, record: { id: `lot-${String(i).padStart(4, '0')}`, titre_rencontre: `Lot ${i}`, notes: texte } },
      });
      expect(r.statut, JSON.stringify(r.corps)).toBe(200);
    }
  };
  await Promise.all(Array.from({ length: 12 }, envoyer));
  expect(texte.length).toBeGreaterThan(3000);

  // The window closes once the owner has confirmed a few batches, the rest still being written.
  let confirmations = 0;
  const fermee = new Promise<void>((fin) => {
    apres = (nom) => {
      if (nom !== 'confirmer_mutations_wifi' || ++confirmations !== 3) return;
      apres = null;
      void proprio.close({ runBeforeUnload: false }).then(fin, fin);
    };
  });
  retenues.clear();
  await fermee;
  const ouverte = await navProprio.contexte.newPage();
  await ouvrirProprietaire(ouverte);
  const partielles = await enAttenteChezHote();
  expect(partielles).toBeGreaterThan(0);

  // Reopened: the start-up finds the host sharing and the cycle takes what it did not confirm.
  await ouverte.goto(`${vite.url}/${PAGE_APPLICATION}`);
  await ouverte.getByTestId('porte-verrouillage').waitFor({ timeout: 30_000 });
  await expect.poll(async () => (await etatProprietaire(ouverte, 'lot-', 'lot')).lignes.length, { timeout: 60_000 }).toBe(4000);
  await expect.poll(enAttenteChezHote, { timeout: 30_000 }).toBe(0);
  const { lignes, journal, conflits } = await etatProprietaire(ouverte, 'lot-', 'lot');
  expect(new Set(lignes.map((l) => l.id)).size).toBe(4000);
  expect(journal).toHaveLength(4000);
  expect(new Set(journal).size).toBe(4000);
  expect(conflits).toEqual([]);
  expect(await ouverte.evaluate(() => window.equipe.magasin.verifierChaineJournal())).toMatchObject({ intact: true });
}, 300_000);
