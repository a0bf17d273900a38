// A second desktop: the real test window, on a data folder of its own, joins the owner's LAN host
// (the harness) at the namespace's private address with an invitation code, reads the records and
// saves a change that reaches the owner. The window's page has its own origin: each request to the
// host crosses origins and must pass the window's and the page's security policies. Restarted while
// the owner is away, it keeps its session and queue and sends by itself when the owner shares again.
// Runs inside a private network namespace only (lan-fenetre-collaborateur.e2e.ts starts it).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ouvrirFenetre, type FenetreEssai } from '../outils/fenetre-essai';
import { demarrerXvfb, type ServeurX } from '../outils/xvfb';
import { HOTE_LAN } from './page-collaborateur';
import { compte, invitation, ouvrirPosteProprietaire, type PosteProprietaire } from './poste-proprietaire';

const T = 'rencontres_club_entrepreneurs';
const RENCONTRE = {
  id: 'rencontre-1',
  code_rencontre: 'VLN-EVT-001',
  date_rencontre: '12/03/2026',
  titre_rencontre: 'Rencontre de mars',
  format_rencontre: 'Petit-déjeuner business mensuel',
  lieu_accueil: 'Hôtel Atlantic',
  presents_inscrits: 30,
  budget_rencontre: 90000,
  statut: 'Inscriptions ouvertes',
  version_enregistrement: 1,
  op_uuid: '00000000-0000-4000-8000-000000000001',
  cree_le: '2026-01-02T08:00:00.000Z',
  modifie_le: '2026-01-02T08:00:00.000Z',
  est_formation: false,
};

let poste: PosteProprietaire;
let proprio: Page;
let x: ServeurX;
let donnees: string;
let fenetre: FenetreEssai;

beforeAll(async () => {
  // A default route through loopback, as a computer on a Wi-Fi has one: the host then finds its
  // address on the network (the private one) and announces it to discovery, instead of 127.0.0.1.
  // Nothing leaves the namespace, which has no other interface.
  const route = spawnSync('ip', ['route', 'add', 'default', 'dev', 'lo'], { encoding: 'utf8' });
  expect(route.status, route.stderr).toBe(0);
  poste = await ouvrirPosteProprietaire({
    comptes: [compte('proprio', 'patron', 'proprietaire'), compte('c-awa', 'awa_kouba', 'operateur', { nom_complet: 'Awa Kouba', express_wifi: true })],
    invitations: [invitation('271828', 'c-awa', 'Awa Kouba', true)],
    lignes: { [T]: [RENCONTRE] },
  });
  proprio = poste.page;
  x = await demarrerXvfb();
  donnees = mkdtempSync(join(tmpdir(), 'zorvel-fenetre-collab-'));
  fenetre = ouvrirFenetre({ display: x.display, donnees });
});

afterAll(async () => {
  await fenetre?.fermer();
  x?.arreter();
  await poste?.fermer();
  if (donnees) rmSync(donnees, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

it('la fenêtre rejoint l’hôte d’un autre ordinateur par code, lit les fiches et envoie une modification', async () => {
  const origine = await fenetre.executer<string>(`
    await cliquer('btn-rejoindre-equipe-accueil');
    await remplir('wifi-input-code', '271828');
    await cliquer('btn-verifier-invitation-wifi');
    await trouver('bloc-attente-approbation-wifi', 30000);
    return location.origin;`);
  // The page's own origin is the window's, never the host's.
  expect(origine).not.toContain('47820');
  await proprio.getByTestId('btn-accepter-demande-wifi').click({ timeout: 30_000 });

  const lu = await fenetre.executer<{ hote: string | null; titre: string | null }>(`
    await trouver('banniere-wifi-secondaire', 30000);
    await cliquer('nav-module4');
    const cellule = await jusqua(() => [...document.querySelectorAll('main td')].find((td) => td.textContent.trim() === 'Rencontre de mars'), 'fiche de l’hôte');
    return { hote: localStorage.getItem('zorvel-wifi-master-url'), titre: cellule.textContent.trim() };`);
  expect(lu).toEqual({ hote: HOTE_LAN, titre: 'Rencontre de mars' });

  const message = await fenetre.executer<string>(`
    const rangee = document.querySelector('main input[type="checkbox"][aria-label="Sélectionner VLN-EVT-001"]').closest('tr');
    boutonNomme('Modifier', rangee).click();
    await remplir('champ-titre_rencontre', 'Rencontre du second bureau');
    await cliquer('bouton-enregistrer');
    return jusqua(() => el('message-info-module')?.querySelector('span')?.textContent, 'message d’enregistrement', 20000);`);
  expect(message).not.toMatch(/Hors ligne/);
  await expect
    .poll(() => proprio.evaluate((t) => window.lan.magasin.baseLocale.table(t).get('rencontre-1'), T).then((f) => f?.titre_rencontre), { timeout: 30_000 })
    .toBe('Rencontre du second bureau');
});

it('redémarrée pendant l’absence du patron, la fenêtre garde sa session et sa file, et envoie d’elle-même dès son retour', async () => {
  await proprio.evaluate(() => window.lan.arreter());
  const enFile = await fenetre.executer<string>(`
    const rangee = document.querySelector('main input[type="checkbox"][aria-label="Sélectionner VLN-EVT-001"]').closest('tr');
    boutonNomme('Modifier', rangee).click();
    await remplir('champ-titre_rencontre', 'Rencontre du bureau, hors ligne');
    await cliquer('bouton-enregistrer');
    return jusqua(() => el('message-info-module')?.querySelector('span')?.textContent, 'message d’enregistrement', 20000);`);
  expect(enFile).toMatch(/^Hors ligne/);

  // The window is closed and started again while the owner's computer is still away.
  await fenetre.fermer();
  fenetre = ouvrirFenetre({ display: x.display, donnees });
  const demarree = await fenetre.executer<{ rejoindre: boolean; statut: string | null; file: string | null }>(`
    await trouver('banniere-wifi-secondaire', 30000);
    return { rejoindre: el('ecran-rejoindre-equipe') !== null, statut: texte('statut-wifi-secondaire'), file: texte('compteur-brouillons-wifi') };`);
  expect(demarree).toEqual({ rejoindre: false, statut: 'Hors du réseau', file: '· 1 opération(s) en attente' });

  // The owner shares again: the change arrives with no action from the collaborator.
  await proprio.evaluate(() => window.lan.demarrer());
  await expect
    .poll(() => proprio.evaluate((t) => window.lan.magasin.baseLocale.table(t).get('rencontre-1'), T).then((f) => f?.titre_rencontre), { timeout: 30_000 })
    .toBe('Rencontre du bureau, hors ligne');
  // The queue empties, then the refresh that follows ends: the banner settles on « Connecté ».
  await fenetre.executer(`await jusqua(() => el('compteur-brouillons-wifi') === null, 'file vide', 20000); return true;`);
  expect(
    await fenetre.executer<string | null>(`await jusqua(() => texte('statut-wifi-secondaire') === 'Connecté', 'connecté', 20000).catch(() => undefined); return texte('statut-wifi-secondaire');`),
  ).toBe('Connecté');
});

it('après la déconnexion (comme au verrouillage d’inactivité), une fenêtre entrée par code seul reprend sa session sans code PIN', async () => {
  const reprise = await fenetre.executer<{ offert: boolean; pin: boolean; cadre: boolean }>(`
    await cliquer('bouton-verrouiller');
    const bouton = await trouver('btn-reprendre-session-wifi', 20000);
    const offert = bouton.textContent.includes('Reprendre ma session');
    const pin = el('wifi-login-pin') !== null;
    bouton.click();
    await trouver('banniere-wifi-secondaire', 30000);
    return { offert, pin, cadre: el('ecran-rejoindre-equipe') === null };`);
  expect(reprise).toEqual({ offert: true, pin: false, cadre: true });
});
