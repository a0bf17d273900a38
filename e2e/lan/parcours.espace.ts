// The whole road as a club's animator and a collaborator take it: the real window on a fresh data
// folder, its own X server, the real LAN host it starts, and a collaborator's Chromium on the private
// address (plain http, not a secure context). The steps share one data folder and run in order; each
// prints its time, and leaves a screenshot of the window and of the collaborator's page under
// build/parcours/, kept only when a step fails.
// Runs inside a private network namespace only (parcours.e2e.ts starts it).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { chaineJournal, NOM_BASE } from '../outils/base-brute';
import { ouvrirChromium, type Navigateur } from '../outils/chromium';
import { DOSSIER_BUILD, ouvrirFenetre, PROGRAMME_ESSAI, type FenetreEssai } from '../outils/fenetre-essai';
import { infoPdf, textePdfSurUneLigne } from '../outils/poppler';
import { demarrerXvfb, type ServeurX } from '../outils/xvfb';
import { ADRESSE_PRIVEE } from './espace';

const DOSSIER_CAPTURES = join(DOSSIER_BUILD, 'parcours');
const PIN = '482913';
const MEMBRE = {
  num_membre: 'M-2026-090',
  nom_entrepreneur: 'Hélène Ngoma-Kéïta',
  entreprise_activite: 'Boulangerie Œil-de-Bœuf',
  quartier_ville: 'Poto-Poto, Brazzaville',
  telephone_membre: '+242 06 555 12 34',
  cotisation_annuelle: '60000',
};

type Ligne = Record<string, unknown>;

/** Page helpers of the owner's scripts: the way to a screen, and a list's row by its tick or a cell. */
const OUTILS_PROPRIO = `
  const ouvrirEcran = async (bouton, ecran) => { await cliquer(bouton); return trouver(ecran); };
  const messageDe = (id) => (texte(id) ?? '').replace(/Fermer$/, '').trim();
  // The side bar's entry, then back from a sheet to the list (the entry of the open module keeps its view).
  const ouvrirModule = async (id) => {
    await ouvrirEcran('nav-' + id, 'module-' + id);
    if (el('btn-fermer-vue-module')) el('btn-fermer-vue-module').click();
    return trouver('liste-' + id);
  };
  const ligne = (t, mode) => mode === 'td'
    ? [...document.querySelectorAll('main tbody td')].find((td) => td.textContent.trim() === t)?.closest('tr')
    : document.querySelector('main input[type="checkbox"][aria-label="Sélectionner ' + t + '"]')?.closest('tr');
  const lireBase = () => new Promise((ok, ko) => {
    const o = indexedDB.open(${JSON.stringify(NOM_BASE)});
    o.onsuccess = () => ok(o.result);
    o.onerror = () => ko(o.error);
  });
  const lireTables = async (noms) => {
    const base = await lireBase();
    const tables = {};
    for (const nom of noms ?? [...base.objectStoreNames]) {
      tables[nom] = await new Promise((ok, ko) => {
        const r = base.transaction(nom, 'readonly').objectStore(nom).getAll();
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
    }
    base.close();
    return tables;
  };
`;

/** Runs a script in the owner's window, with the page helpers. */
const proprio = <T = unknown>(corps: string, delaiMs?: number) => fenetre.executer<T>(`${OUTILS_PROPRIO}\n${corps}`, delaiMs);

const toutesLesTables = () => proprio<Record<string, Ligne[]>>('return lireTables();');
const tableModule = async (table: string) => (await proprio<Record<string, Ligne[]>>(`return lireTables([${JSON.stringify(table)}]);`))[table]!;

/** The owner's journal entries about `cible`, in chain order (the chain checked on the way). */
async function journalCible(cible: string): Promise<Ligne[]> {
  const { intact, ordre } = chaineJournal(await tableModule('journal'));
  expect(intact).toBe(true);
  return ordre.filter((e) => e.cible === cible);
}

/** A page script that hands `octets` to the file input under `testId`, as a user's choice would. */
function choisirFichier(testId: string, nom: string, octets: Buffer): string {
  return `{
    const cible = await trouver(${JSON.stringify(testId)});
    const entree = cible.matches('input') ? cible : cible.querySelector('input[type="file"]');
    const octets = Uint8Array.from(atob(${JSON.stringify(octets.toString('base64'))}), (c) => c.charCodeAt(0));
    const choix = new DataTransfer();
    choix.items.add(new File([octets], ${JSON.stringify(nom)}));
    entree.files = choix.files;
    entree.dispatchEvent(new Event('change', { bubbles: true }));
  }`;
}

/** The owner's sharing switch on the Équipe screen, until its badge reads `badge`. */
const basculerPartage = (badge: string) =>
  proprio(`
    await ouvrirEcran('nav-equipe', 'ecran-equipe');
    if (texte('badge-serveur-wifi') !== ${JSON.stringify(badge)}) await cliquer('btn-toggle-wifi');
    await jusqua(() => texte('badge-serveur-wifi') === ${JSON.stringify(badge)}, 'partage', 20000);
    return true;`);

/** The collaborator opens the meeting's form from the list, types a theme and saves. */
async function modifierChezCollaborateur(code: string, titre: string) {
  const page = nav!.page;
  if (!(await page.getByTestId('module-module4').isVisible())) await page.getByTestId('nav-module4').click();
  await page.getByTestId('module-module4').waitFor({ timeout: 30_000 });
  const rangee = page.locator('tr', { has: page.getByLabel(`Sélectionner ${code}`, { exact: true }) });
  await rangee.getByRole('button', { name: 'Modifier' }).click();
  await page.getByTestId('champ-titre_rencontre').fill(titre);
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('champ-titre_rencontre').waitFor({ state: 'detached', timeout: 30_000 });
}

let x: ServeurX;
let donnees: string;
let fenetre: FenetreEssai;
let nav: Navigateur | undefined;
let echecs = 0;

beforeAll(async () => {
  rmSync(DOSSIER_CAPTURES, { recursive: true, force: true });
  mkdirSync(DOSSIER_CAPTURES, { recursive: true });
  x = await demarrerXvfb();
  donnees = mkdtempSync(join(tmpdir(), 'zorvel-parcours-'));
  fenetre = ouvrirFenetre({ display: x.display, donnees });
});

afterAll(async () => {
  await nav?.fermer();
  await fenetre?.fermer();
  x?.arreter();
  if (donnees) rmSync(donnees, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  if (echecs === 0) rmSync(DOSSIER_CAPTURES, { recursive: true, force: true });
});

/** Runs one step, prints its time, and leaves its screenshots (window, then the collaborator's page). */
function etape(numero: number, titre: string, corps: () => Promise<void>, delaiMs = 90_000) {
  it(`${numero}. ${titre}`, async () => {
    const debut = performance.now();
    try {
      await corps();
    } catch (e) {
      echecs += 1;
      // The window's own output (its page's console included) tells what the page saw.
      console.log(`PARCOURS sortie de la fenêtre, fin :\n${fenetre.sortie().slice(-4000)}`);
      throw e;
    } finally {
      const duree = ((performance.now() - debut) / 1000).toFixed(1);
      console.log(`PARCOURS étape ${numero} (${titre}) : ${duree} s`);
      fenetre.capturer(join(DOSSIER_CAPTURES, `etape-${numero}-fenetre.png`));
      if (nav) await nav.page.screenshot({ path: join(DOSSIER_CAPTURES, `etape-${numero}-collaborateur.png`) }).catch(() => undefined);
    }
  }, delaiMs);
}

describe.skipIf(!existsSync(PROGRAMME_ESSAI))('le parcours entier', () => {
  etape(1, 'premier lancement : l’assistant, le compte propriétaire et son PIN, l’accueil', async () => {
    const assistant = await fenetre.executer<{ identifiant: string; pin: string }>(`
      await trouver('bouton-creer-proprietaire', 45000);
      return { identifiant: el('champ-identifiant').value, pin: el('champ-pin').value };`);
    expect(assistant).toEqual({ identifiant: 'proprietaire', pin: '' });
    fenetre.capturer(join(DOSSIER_CAPTURES, 'assistant.png'));
    const accueil = await fenetre.executer<{ ecran: string; titre: string | null }>(`
      await remplir('champ-pin', ${JSON.stringify(PIN)});
      await cliquer('bouton-creer-proprietaire');
      await trouver('accueil', 45000);
      return { ecran: document.querySelector('main[data-ecran]').dataset.ecran, titre: texte('titre-app-header') };`);
    expect(accueil.ecran).toBe('accueil');
  });

  etape(2, 'exemples, un membre, sa fiche A4 en PDF, le module en CSV exporté puis réimporté', async () => {
    const exemples = await proprio<{ total: string | null }>(`
      await cliquer('charger-exemples-accueil');
      await jusqua(() => el('charger-exemples-accueil') === null && texte('kpi-total-fiches') !== '0', 'exemples chargés');
      return { total: texte('kpi-total-fiches') };`);
    expect(Number(exemples.total)).toBeGreaterThan(0);

    const cree = await proprio<{ message: string | null }>(`
      await ouvrirModule('module1');
      await cliquer('ajouter-module1');
      await trouver('champ-num_membre');
      for (const [cle, valeur] of Object.entries(${JSON.stringify(MEMBRE)})) await remplir('champ-' + cle, valeur);
      await cliquer('bouton-enregistrer');
      const message = await jusqua(() => el('message-info-module')?.querySelector('span')?.textContent, 'message d’enregistrement');
      return { message };`);
    expect(cree.message).toBe('Enregistrement créé avec succès.');

    // The member's A4 sheet, saved as PDF from the viewer: the status line names the file.
    const pdf = await proprio<string>(`
      await jusqua(() => ligne(${JSON.stringify(MEMBRE.num_membre)}), 'ligne du membre');
      boutonNomme('Ouvrir', ligne(${JSON.stringify(MEMBRE.num_membre)})).click();
      await cliquer('pdf-module1');
      await cliquer('apercu-telecharger-pdf');
      const statut = await jusqua(() => /Fichier enregistré dans : (.+\\.pdf)/.exec(document.querySelector('.zorvel-doc-v-status')?.textContent ?? '')?.[1], 'PDF enregistré', 45000);
      await cliquer('fermer-apercu');
      return statut;`);
    expect(pdf.startsWith(join(donnees, 'Documents'))).toBe(true);
    expect(infoPdf(pdf)).toMatch(/Page size:\s+595\.2\d? x 841\.8\d? pts \(A4\)/);
    expect(textePdfSurUneLigne(pdf)).toContain(MEMBRE.nom_entrepreneur);

    // The list as CSV, then the same file imported back: each line once more, accents intact.
    const avant = await tableModule('membres_farnolt');
    const csv = await proprio<string>(`
      await ouvrirModule('module1');
      await cliquer('csv-export-module1');
      return jusqua(() => /Fichier enregistré dans : (.+\\.csv)/.exec(el('message-info-module')?.textContent ?? '')?.[1], 'CSV enregistré');`);
    const octets = readFileSync(csv);
    expect(octets.subarray(3).toString('utf8')).toContain(MEMBRE.nom_entrepreneur);
    const importe = await proprio<string | null>(`
      ${choisirFichier('csv-import-module1', basename(csv), octets)}
      return jusqua(() => { const m = el('message-info-module')?.querySelector('span')?.textContent; return m?.includes('importée') && m; }, 'import CSV');`);
    expect(importe).toBe(`${avant.length} ligne(s) importée(s) depuis le fichier CSV.`);
    const apres = await tableModule('membres_farnolt');
    // An import writes new records, also from an export of the same ones: each number now twice, never three times.
    const parNumero = new Map<string, number>();
    for (const f of apres) parNumero.set(String(f.num_membre), (parNumero.get(String(f.num_membre)) ?? 0) + 1);
    expect([...parNumero.values()].every((n) => n === 2)).toBe(true);
    expect(apres.filter((f) => f.nom_entrepreneur === MEMBRE.nom_entrepreneur)).toHaveLength(2);
    expect(apres.filter((f) => f.num_membre === MEMBRE.num_membre).map((f) => f.quartier_ville)).toEqual([MEMBRE.quartier_ville, MEMBRE.quartier_ville]);
  });

  let rencontre: Record<string, unknown>;
  let code = '';

  etape(3, 'partage, invitation rapide, le collaborateur approuvé modifie une rencontre', async () => {
    code = await proprio<string>(`
      await ouvrirEcran('nav-equipe', 'ecran-equipe');
      await remplir('collab-nom', 'Kadi Mbemba');
      await cliquer('btn-creer-collab');
      return jusqua(() => texte('code-invitation-genere')?.replace(/\\D/g, ''), 'code d’invitation', 30000);`);
    expect(code).toMatch(/^\d{6}$/);
    expect(await proprio(`return texte('badge-serveur-wifi');`)).toBe("Partage d'équipe actif");

    nav = await ouvrirChromium({ largeur: 1280, hauteur: 800 });
    const page = nav.page;
    await page.goto(`http://${ADRESSE_PRIVEE}:47820/rejoindre-equipe?invite=${code}&express=1`);
    expect(await page.evaluate(() => window.isSecureContext)).toBe(false);
    // The link fills the code in; the collaborator confirms it.
    expect(await page.getByTestId('wifi-input-code').inputValue({ timeout: 30_000 })).toBe(code);
    await page.getByTestId('btn-verifier-invitation-wifi').click();
    await page.getByTestId('bloc-attente-approbation-wifi').waitFor({ timeout: 30_000 });
    await proprio(`await cliquer('btn-accepter-demande-wifi'); return true;`);
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 30_000 });

    [rencontre] = (await tableModule('rencontres_club_entrepreneurs')).sort((a, b) => String(a.code_rencontre).localeCompare(String(b.code_rencontre)));
    await proprio(`await ouvrirModule('module4'); return true;`);
    await modifierChezCollaborateur(String(rencontre.code_rencontre), 'Petit-déjeuner des bâtisseurs');
    const envoi = performance.now();
    await expect
      .poll(async () => (await tableModule('rencontres_club_entrepreneurs')).find((f) => f.id === rencontre.id)?.titre_rencontre, { timeout: 30_000 })
      .toBe('Petit-déjeuner des bâtisseurs');
    console.log(`PARCOURS modification du collaborateur enregistrée chez le patron en ${Math.round(performance.now() - envoi)} ms`);
    await proprio(`await jusqua(() => ligne('Petit-déjeuner des bâtisseurs', 'td'), 'modification reçue', 15000); return true;`);
    const delai = performance.now() - envoi;
    console.log(`PARCOURS modification du collaborateur visible chez le patron en ${Math.round(delai)} ms`);
    // How soon is the benchmark's (bench/lan-client.sh); here it arrives, within a loaded machine's ceiling.
    const journal = await journalCible(`rencontres_club_entrepreneurs:${String(rencontre.id)}`);
    expect(journal.at(-1)).toMatchObject({ utilisateur: 'kadi_mbemba', action: 'MODIFICATION' });
  });

  etape(4, 'hôte arrêté : modification hors ligne comptée, puis envoyée au retour, une seule fois', async () => {
    const page = nav!.page;
    await basculerPartage("Partage arrêté");
    await modifierChezCollaborateur(String(rencontre.code_rencontre), 'Visite de la boulangerie');
    await expect.poll(() => page.getByTestId('compteur-brouillons-wifi').textContent(), { timeout: 30_000 }).toBe('· 1 opération(s) en attente');
    const avant = (await journalCible(`rencontres_club_entrepreneurs:${String(rencontre.id)}`)).length;
    await basculerPartage("Partage d'équipe actif");
    await expect.poll(() => page.getByTestId('compteur-brouillons-wifi').count(), { timeout: 30_000 }).toBe(0);
    await proprio(`await ouvrirModule('module4'); await jusqua(() => ligne('Visite de la boulangerie', 'td'), 'modification rejouée', 15000); return true;`);
    // Two beats later nothing more came: the change was applied once.
    await new Promise((r) => setTimeout(r, 4500));
    const apres = await journalCible(`rencontres_club_entrepreneurs:${String(rencontre.id)}`);
    expect(apres.slice(avant).map((e) => [e.utilisateur, e.action])).toEqual([['kadi_mbemba', 'MODIFICATION']]);
  });

  etape(5, 'la même fiche modifiée des deux côtés : 409, « Garder ma version locale »', async () => {
    const page = nav!.page;
    await basculerPartage("Partage arrêté");
    await modifierChezCollaborateur(String(rencontre.code_rencontre), 'Version de Kadi');
    await proprio(`
      await ouvrirModule('module4');
      (await jusqua(() => ligne(${JSON.stringify(String(rencontre.code_rencontre))}), 'ligne')).querySelector('[data-testid="modifier-ligne-module4"]').click();
      await remplir('champ-lieu_accueil', 'Salle du patron');
      await cliquer('bouton-enregistrer');
      await jusqua(() => el('message-info-module')?.textContent?.includes('Modifications enregistrées'), 'enregistré');
      return true;`);
    const versionPatron = Number((await tableModule('rencontres_club_entrepreneurs')).find((f) => f.id === rencontre.id)?.version_enregistrement);
    await basculerPartage("Partage d'équipe actif");
    await page.getByTestId('modal-conflits-sync').waitFor({ timeout: 30_000 });
    await page.getByTestId('conflit-garder-local').click();
    await page.getByTestId('modal-conflits-sync').waitFor({ state: 'detached', timeout: 30_000 });
    await proprio(`await ouvrirModule('module4'); await jusqua(() => ligne('Version de Kadi', 'td'), 'version du collaborateur', 15000); return true;`);
    const gagnante = (await tableModule('rencontres_club_entrepreneurs')).find((f) => f.id === rencontre.id)!;
    expect(gagnante.titre_rencontre).toBe('Version de Kadi');
    expect(Number(gagnante.version_enregistrement)).toBeGreaterThan(versionPatron);
  });

  etape(6, 'sauvegarde chiffrée, exemples effacés, restauration : tout revient, la chaîne du journal est intacte', async () => {
    await nav?.fermer();
    nav = undefined;
    await basculerPartage('Partage arrêté');
    const PHRASE = 'phrase du club 2026';
    const avant = await toutesLesTables();
    const fichier = await proprio<string>(`
      await ouvrirEcran('bouton-parametres', 'ecran-parametres');
      await cliquer('btn-exporter-sauvegarde');
      await remplir('input-phrase-sauvegarde', ${JSON.stringify(PHRASE)});
      await cliquer('confirmer-sauvegarde');
      return jusqua(() => /Fichier enregistré dans : (.+\\.json)$/.exec(messageDe('message-parametres'))?.[1], 'sauvegarde enregistrée', 45000);`);
    await proprio(`
      await cliquer('btn-effacer-exemples');
      await jusqua(() => / exemples supprimés /.test(messageDe('message-parametres')), 'exemples effacés');
      return true;`);
    expect((await tableModule('rencontres_club_entrepreneurs')).length).toBeLessThan(avant.rencontres_club_entrepreneurs!.length);
    const restaure = await proprio<string>(`
      ${choisirFichier('input-restaurer-sauvegarde', basename(fichier), readFileSync(fichier))}
      await remplir('input-phrase-sauvegarde', ${JSON.stringify(PHRASE)});
      await cliquer('confirmer-sauvegarde');
      return jusqua(() => /^Sauvegarde restaurée/.test(messageDe('message-parametres')) && messageDe('message-parametres'), 'restauration', 45000);`);
    expect(restaure).toMatch(/^Sauvegarde restaurée : /);
    const apres = await toutesLesTables();
    // The journal grew by the backup, the erasing and the restore, and its anchor with it; the rest is as it was.
    const horsJournal = (tables: Record<string, Ligne[]>) =>
      Object.fromEntries(
        Object.entries(tables)
          .filter(([t]) => t !== 'journal')
          .map(([t, lignes]) => [t, t === 'meta' ? lignes.filter((l) => l.cle !== 'ancre_journal') : lignes]),
      );
    expect(horsJournal(apres)).toEqual(horsJournal(avant));
    expect(apres.journal!.length).toBeGreaterThan(avant.journal!.length);
    const chaine = await proprio<string | null>(`
      await ouvrirEcran('nav-journal', 'ecran-journal');
      await cliquer('btn-verifier-journal');
      return jusqua(() => texte('resultat-journal'), 'vérification');`);
    expect(chaine).toMatch(/^Chaîne SHA-256 intacte \(\d+ entrées\)\.$/);
  });

  etape(7, 'fenêtre fermée puis rouverte : verrouillée, le PIN déverrouille, les fiches sont là', async () => {
    const avant = await toutesLesTables();
    await fenetre.fermer();
    fenetre = ouvrirFenetre({ display: x.display, donnees });
    const verrou = await fenetre.executer<{ connexion: boolean; cadre: boolean }>(`
      await trouver('ecran-connexion', 45000);
      return { connexion: true, cadre: el('cadre-application') !== null };`);
    expect(verrou).toEqual({ connexion: true, cadre: false });
    const apres = await fenetre.executer<{ ecran: string }>(`
      await remplir('login-pin', ${JSON.stringify(PIN)});
      await cliquer('bouton-deverrouiller');
      await trouver('cadre-application', 45000);
      return { ecran: document.querySelector('main[data-ecran]').dataset.ecran };`);
    expect(apres.ecran).toBe('accueil');
    // Every table as it was when the window closed (the unlock adds its journal entry, if any).
    const rouvertes = await toutesLesTables();
    for (const table of Object.keys(avant).filter((t) => t !== 'journal' && t !== 'meta')) expect(rouvertes[table], table).toEqual(avant[table]);
    expect(rouvertes.rencontres_club_entrepreneurs!.find((f) => f.id === rencontre.id)).toMatchObject({ titre_rencontre: 'Version de Kadi' });
  });
});
