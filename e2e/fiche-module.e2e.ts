// The record screen's form, record sheet, dialogs, deletions and back requests in Chromium: the
// screen mounted with the root's props; a fake collaborator's client for the collaborator's cases.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';
import { piloteEcranModule, type FicheEssai } from './outils/ecran-module';
import type { ReglagesPage } from './pages/ecran-module';

let serveur: ServeurDev;
let nav: Navigateur;
let page: Page;
const { afficher, entrer, ecrire } = piloteEcranModule(() => page);
beforeAll(async () => {
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  page = nav.page;
  page.on('pageerror', (e) => console.error('[page]', e.message));
  mkdirSync('e2e/captures', { recursive: true });
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

// The machine is shared with other test runs: the polls wait longer than Vitest's one second.
const sonder = <T,>(f: () => T | Promise<T>, options: { message?: string } = {}) =>
  expect.poll(f, { timeout: 30_000, ...options });

/** A fresh page, empty storage and database, the screen on `moduleId` with these props. */
async function charger(moduleId: string, reglages: Partial<ReglagesPage> = {}) {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`${serveur.url}/e2e/pages/ecran-module.html?module=accueil`);
  await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  await page.evaluate(async () => {
    localStorage.clear();
    await Promise.all(window.magasin.baseLocale.tables.map((t) => t.clear()));
  });
  await afficher({ role: 'proprietaire', ...reglages, moduleId });
  await page.getByTestId(`module-${moduleId}`).waitFor();
}

type Fiche = FicheEssai;
const lire = (table: string) => page.evaluate((t) => window.magasin.baseLocale.tableModule(t).toArray(), table);
const journal = () =>
  page.evaluate(async () =>
    (await window.magasin.baseLocale.journal.orderBy('horodatage').toArray()).map((j) => [j.action, j.details]),
  );
const collab = <K extends keyof Window['ecranTest']['collab']>(cle: K) =>
  page.evaluate((c) => JSON.parse(JSON.stringify(window.ecranTest.collab[c])), cle) as Promise<Window['ecranTest']['collab'][K]>;
const repondre = (reponses: unknown[]) =>
  page.evaluate((r) => window.ecranTest.collab.reponses.push(...(r as never[])), reponses);

const champ = (cle: string) => page.getByTestId(`champ-${cle}`);
const erreurDe = (cle: string) => page.locator(`.zorvel-field:has([data-testid="champ-${cle}"]) .zorvel-error`);
const message = () => page.getByTestId('message-info-module').locator('span').textContent();
const lignes = (id: string) => page.getByTestId(`liste-${id}`).locator('tbody tr');
/** Sends the root's cancelable back request; true when the screen took it. */
const retour = () =>
  page.evaluate(() => !window.dispatchEvent(new Event('zorvel-back-module', { cancelable: true })));

const MEMBRES = 'membres_farnolt';

async function remplirMembre(num: string) {
  await champ('num_membre').fill(num);
  await champ('nom_entrepreneur').fill('Awa Kouba');
  await champ('entreprise_activite').fill('Kouba Sarl');
  await champ('quartier_ville').fill('Poto-Poto');
  await champ('telephone_membre').fill('+242 06 000 00 00');
  await champ('cotisation_annuelle').fill('60 000');
}

describe('formulaire', () => {
  it('les erreurs de validation, une par champ, sous leur champ; rien n’est écrit', async () => {
    await charger('module1');
    await page.getByTestId('ajouter-module1').click();
    await champ('cotisation_annuelle').fill('-5');
    await champ('date_adhesion').fill('31/02/2026');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => erreurDe('num_membre').textContent()).toBe('Le champ « N° carte membre » est obligatoire.');
    expect(await erreurDe('cotisation_annuelle').textContent()).toBe('Le champ « Cotisation annuelle » ne peut pas être négatif.');
    expect(await page.getByTestId('erreur-date-date_adhesion').textContent()).toBe("La date 31/02/2026 n'existe pas dans le calendrier.");
    expect(await champ('num_membre').getAttribute('aria-invalid')).toBe('true');
    expect(await lire(MEMBRES)).toEqual([]);
    expect(await journal()).toEqual([]);
    // The form's shape: ids, help, keyboards, packing.
    const controle = champ('telephone_membre');
    // Described by its error (it is required and empty), then by its help.
    expect([await controle.getAttribute('id'), await controle.getAttribute('type'), await controle.getAttribute('aria-describedby')]).toEqual([
      'f-telephone_membre',
      'tel',
      'erreur-telephone_membre hint-telephone_membre',
    ]);
    expect(await champ('observations').getAttribute('aria-describedby')).toBe('hint-observations');
    expect(await champ('date_adhesion').getAttribute('aria-describedby')).toBe('erreur-date_adhesion');
    expect(await page.getByTestId('erreur-date-date_adhesion').getAttribute('id')).toBe('erreur-date_adhesion');
    expect(await champ('cotisation_annuelle').getAttribute('inputmode')).toBe('numeric');
    expect(await champ('date_adhesion').getAttribute('id')).toBe('date_adhesion');
    expect(await page.locator('form').getAttribute('novalidate')).not.toBeNull();
    expect(await page.locator('.zorvel-form-grid').getAttribute('data-agencement-adaptatif')).toBe('1');
    const bloc = page.locator('.zorvel-field:has(#f-num_membre)');
    expect(await bloc.getAttribute('data-ratio-pct')).toMatch(/^\d+$/);
    expect(await bloc.evaluate((b) => (b as HTMLElement).style.getPropertyValue('--zorvel-ratio'))).toBe(await bloc.getAttribute('data-ratio-pct'));
    expect(await page.locator('label[for="f-num_membre"]').textContent()).toMatch(/ \*\?$/);
    expect(await champ('statut').locator('option').first().textContent()).toBe('Sélectionner...');
  });

  it('nombres : 12,5 est douze et demi; groupes de trois hors du champ; le focus ne réécrit rien; le reste à payer suit', async () => {
    await charger('module5');
    await page.getByTestId('ajouter-module5').click();
    await champ('montant_attendu').fill('1250000');
    await champ('montant_verse').fill('12,5');
    await champ('num_operation').focus();
    expect(await champ('montant_attendu').inputValue()).toBe('1 250 000');
    expect(await champ('montant_verse').inputValue()).toBe('12,5');
    // The computed amount as money is shown, the nearest whole number (the save refuses the
    // fraction, under its field).
    expect(await champ('reste_a_payer').inputValue()).toBe('1 249 988 FCFA');
    expect(await champ('reste_a_payer').getAttribute('readonly')).not.toBeNull();
    await champ('montant_attendu').focus();
    expect(await champ('montant_attendu').inputValue()).toBe('1 250 000');
  });

  it('brouillon : « Retour », « Abandonner », « + » rend la saisie; après l’enregistrement, « + » ne montre que les défauts', async () => {
    await charger('module1');
    await page.getByTestId('ajouter-module1').click();
    await champ('num_membre').fill('M-77');
    await page.getByTestId('btn-retour-vue-module').click();
    const modale = page.getByTestId('modal-protection-saisie');
    await modale.waitFor();
    expect(await modale.getAttribute('aria-label')).toBe('Modifications non enregistrées');
    await page.getByTestId('btn-abandonner-saisie').click();
    await page.getByTestId('liste-module1').or(page.getByText('Aucun élément enregistré dans Membres, Entreprises & Adhésions.')).waitFor();
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('zorvel-draft-module1-op') ?? '{}').num_membre)).toBe('M-77');

    await page.getByRole('button', { name: 'Créer le premier élément' }).click();
    expect(await champ('num_membre').inputValue()).toBe('M-77');
    await remplirMembre('M-77');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(message).toBe('Enregistrement créé avec succès.');
    expect(await page.evaluate(() => localStorage.getItem('zorvel-draft-module1-op'))).toBeNull();
    await page.getByTestId('ajouter-module1').click();
    expect(await champ('num_membre').inputValue()).toBe('');
    expect(await champ('statut').inputValue()).toBe('Membre actif à jour');
    // The training form keeps its own draft.
    await afficher({ modeFormation: true });
    await page.getByTestId('ajouter-module1').click();
    await champ('num_membre').fill('F-1');
    await sonder(() => page.evaluate(() => localStorage.getItem('zorvel-draft-module1-form'))).toContain('F-1');
    expect(await page.evaluate(() => localStorage.getItem('zorvel-draft-module1-op'))).toBeNull();
  });

  it('création en version 1, modification en version 2; un double clic n’écrit qu’une fiche', async () => {
    await charger('module1', { entrainement: true });
    await page.getByTestId('ajouter-module1').click();
    await remplirMembre('M-1');
    // The write waits on a held table: both clicks and Enter arrive while it runs.
    await page.evaluate(() => ((window as unknown as { verrou: unknown }).verrou = window.ecranTest.verrouillerTable('membres_farnolt')));
    await page.getByTestId('bouton-enregistrer').dblclick();
    await champ('num_membre').press('Enter');
    await page.evaluate(() => (window as unknown as { verrou: { relacher(): void } }).verrou.relacher());
    await sonder(message).toBe('Enregistrement créé avec succès.');
    await sonder(() => lignes('module1').count()).toBe(1);
    let fiches = await lire(MEMBRES);
    expect(fiches.map((f) => [f.num_membre, f.version_enregistrement, f.est_exemple, f.cotisation_annuelle])).toEqual([['M-1', 1, false, 60000]]);
    expect(await journal()).toEqual([['CREATION', 'version=1']]);

    await page.getByTestId('modifier-ligne-module1').click();
    expect(await page.getByTestId('barre-contextuelle-module').locator('.zorvel-ctx-title').textContent()).toBe('Modifier · Entrepreneur membre');
    expect(await page.getByTestId('bouton-enregistrer').textContent()).toBe('Mettre à jour');
    await champ('quartier_ville').fill('Bacongo');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(message).toBe('Modifications enregistrées.');
    fiches = await lire(MEMBRES);
    expect(fiches.map((f) => [f.quartier_ville, f.version_enregistrement])).toEqual([['Bacongo', 2]]);
    expect(await journal()).toEqual([
      ['CREATION', 'version=1'],
      ['MODIFICATION', 'version=2'],
    ]);
    // The root was told: views and titles, the dirty form, the saved data.
    const vues = await collab('vues');
    expect(vues).toEqual(expect.arrayContaining([
      ['formulaire', 'Nouveau — Entrepreneur membre'],
      ['formulaire', 'Modifier — Entrepreneur membre'],
      ['liste', 'Membres, Entreprises & Adhésions'],
    ]));
    expect((await collab('modifie')).slice(-1)).toEqual([false]);
    expect(await collab('modifie')).toContain(true);
    expect(await collab('donneesModifiees')).toBe(2);
  });

  it('« S’entraîner sur ce formulaire » sur une nouvelle fiche hors entraînement seulement', async () => {
    await charger('module2', { entrainement: true });
    await page.getByTestId('ajouter-module2').click();
    await page.getByRole('button', { name: "S'entraîner sur ce formulaire" }).click();
    expect(await collab('entrainements')).toEqual(['module2']);
    await afficher({ modeFormation: true });
    await page.getByTestId('ajouter-module2').click();
    await page.getByTestId('bouton-enregistrer').waitFor();
    expect(await page.getByRole('button', { name: "S'entraîner sur ce formulaire" }).count()).toBe(0);
  });

  it('une écriture locale refusée : « Enregistrement non appliqué. », formulaire et brouillon gardés', async () => {
    // The module points at a table no record may go to: every read and write fails.
    await charger('module1', { tableCassee: true });
    await page.getByTestId('ajouter-module1').click();
    await remplirMembre('M-9');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(message).toBe('Enregistrement non appliqué.');
    expect(await champ('num_membre').inputValue()).toBe('M-9');
    expect(await page.evaluate(() => localStorage.getItem('zorvel-draft-module1-op'))).toContain('M-9');
    expect(await collab('donneesModifiees')).toBe(0);
  });
});

describe('fiche et suppression', () => {
  it('fiche module5 : titre, version, badge orange, colonnes appariées, puis suppression depuis la fiche', async () => {
    await charger('module5');
    await ecrire('caisse_solidarite_entrepreneurs', [
      { num_operation: 'SOL-1', date_operation: '01/02/2026', membre_concerne: 'Mme Nadège Bakala (avance fonds de roulement)', statut: 'Appel en attente', montant_attendu: 100, montant_verse: 40, observations: 'RAS' },
      { num_operation: 'SOL-2', statut: 'Réglé & Quittancé' },
    ]);
    await entrer('module5');
    await sonder(() => lignes('module5').count()).toBe(2);
    await lignes('module5').filter({ hasText: 'SOL-1' }).getByRole('button', { name: 'Ouvrir' }).click();
    const fiche = page.getByTestId('fiche-module5');
    await fiche.waitFor();
    expect(await fiche.locator('h3').textContent()).toBe('Fiche Opération de solidarité — SOL-1');
    expect(await fiche.getByText('Version 1').count()).toBe(1);
    expect(await fiche.locator('.zorvel-fiche-tete .zorvel-badge').getAttribute('class')).toBe('zorvel-badge orange');
    const colonnes = await fiche.locator('.zorvel-fiche-item').evaluateAll((items) =>
      items.map((i) => [i.querySelector('dd')!.textContent, (i as HTMLElement).dataset.ficheCol]),
    );
    expect(colonnes).toEqual(expect.arrayContaining([
      ['SOL-1', 'half'],
      ['01/02/2026', 'half'],
      ['Mme Nadège Bakala (avance fonds de roulement)', 'full'],
      ['RAS', 'full'],
    ]));
    expect(await page.getByTestId('barre-contextuelle-module').locator('.zorvel-ctx-title').textContent()).toMatch(/^Fiche · /);

    await page.getByTestId('supprimer-fiche-module5').click();
    const confirmation = page.getByRole('dialog', { name: 'Confirmer la suppression' });
    expect(await confirmation.locator('strong').textContent()).toMatch(/^cette fiche \(.+\)$/);
    // A second confirmation while the first runs deletes nothing more and journals nothing more.
    await page.getByTestId('confirmer-suppression').dblclick();
    await sonder(message).toBe('1 élément(s) supprimé(s) définitivement.');
    expect(await page.getByTestId('fiche-module5').count()).toBe(0);
    await sonder(() => lignes('module5').count()).toBe(1);
    expect((await journal()).filter(([a]) => a === 'SUPPRESSION_GROUPEE')).toEqual([['SUPPRESSION_GROUPEE', 'nb=1']]);

    await lignes('module5').getByRole('button', { name: 'Ouvrir' }).click();
    expect(await page.getByTestId('fiche-module5').locator('.zorvel-fiche-tete .zorvel-badge').getAttribute('class')).toBe('zorvel-badge');
  });

  it('sélection : « Supprimer (2) », confirmation, la sélection se vide', async () => {
    await charger('module1');
    await ecrire(MEMBRES, [{ num_membre: 'A' }, { num_membre: 'B' }, { num_membre: 'C' }]);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(3);
    await page.getByLabel('Sélectionner A').check();
    await page.getByLabel('Sélectionner C').check();
    await page.getByRole('button', { name: 'Supprimer (2)' }).click();
    expect(await page.getByRole('dialog', { name: 'Confirmer la suppression' }).locator('strong').textContent()).toBe('2 élément(s) sélectionné(s)');
    await page.getByTestId('confirmer-suppression').click();
    await sonder(message).toBe('2 élément(s) supprimé(s) définitivement.');
    await sonder(() => lignes('module1').count()).toBe(1);
    expect(await page.getByRole('button', { name: /^Supprimer \(/ }).count()).toBe(0);

    // The database refuses the deletion: it says so and nothing changes.
    await afficher({ tableCassee: true });
    await sonder(message).toBe('Lecture des données locales impossible.');
    await page.getByLabel('Sélectionner B').check();
    await page.getByRole('button', { name: 'Supprimer (1)' }).click();
    await page.getByTestId('confirmer-suppression').click();
    await sonder(message).toBe('Suppression non appliquée.');
    expect(await page.getByLabel('Sélectionner B').isChecked()).toBe(true);
    expect((await lire(MEMBRES)).map((f) => f.num_membre)).toEqual(['B']);
  });

  it('menu d’actions du téléphone : titre par référence, fermeture au toucher extérieur, suppression', async () => {
    await charger('module3');
    await ecrire('seances_conseil_mentorat', [{ code_seance: 'SEA-2026-0042', date_conseil: '01/01/2026' }]);
    await page.setViewportSize({ width: 390, height: 844 });
    await entrer('module3');
    const bouton = page.getByTestId('btn-actions-ligne-module3');
    await bouton.click();
    const menu = page.getByTestId('menu-actions-ligne-module3');
    expect(await menu.getAttribute('aria-label')).toBe('Actions — SEA-2026-0042');
    expect(await bouton.getAttribute('aria-expanded')).toBe('true');
    await page.screenshot({ path: 'e2e/captures/fiche-menu-actions-390.png' });
    await page.mouse.click(195, 20);
    await menu.waitFor({ state: 'detached' });
    await bouton.click();
    await menu.getByRole('button', { name: 'Supprimer' }).click();
    expect(await page.getByRole('dialog', { name: 'Confirmer la suppression' }).locator('strong').textContent()).toBe('SEA-2026-0042');
    await page.getByRole('button', { name: 'Annuler' }).click();
    // A tap on the row's values opens the sheet.
    await lignes('module3').locator('td').nth(1).click();
    await page.getByTestId('fiche-module3').waitFor();
  });

  it('un lecteur : ni « + », ni crayon, ni « Modifier », ni « Supprimer »', async () => {
    await charger('module1', { role: 'lecteur' });
    await ecrire(MEMBRES, [{ num_membre: 'A' }]);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(1);
    await page.getByLabel('Sélectionner A').check();
    expect(await page.getByTestId('ajouter-module1').count()).toBe(0);
    expect(await page.getByTestId('modifier-ligne-module1').count()).toBe(0);
    expect(await page.getByRole('button', { name: /^Supprimer/ }).count()).toBe(0);
    await lignes('module1').getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('fiche-module1').waitFor();
    expect(await page.getByTestId('modifier-fiche-module1').count()).toBe(0);
    expect(await page.getByTestId('supprimer-fiche-module1').count()).toBe(0);
    await page.getByTestId('btn-fermer-vue-module').click();
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByTestId('btn-actions-ligne-module1').click();
    const menu = page.getByTestId('menu-actions-ligne-module1');
    // The documents are anyone's: a reader may still preview and print the record.
    expect(await menu.locator('.zorvel-menu-item').allTextContents()).toEqual(['Ouvrir la fiche détaillée', 'Aperçu & PDF A4', 'Imprimer A4']);
  });
});

describe('retour', () => {
  it('annulé avec une fiche ouverte ou un formulaire modifié, jamais sur la liste nue', async () => {
    await charger('module1');
    await ecrire(MEMBRES, [
      {
        num_membre: 'A',
        date_adhesion: '01/01/2026',
        nom_entrepreneur: 'Awa',
        entreprise_activite: 'Kouba Sarl',
        secteur_membre: 'Commerce & Distribution',
        quartier_ville: 'Bacongo',
        telephone_membre: '06',
        cotisation_annuelle: 1000,
        statut: 'Membre actif à jour',
      },
    ]);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(1);
    expect(await retour()).toBe(false);

    await lignes('module1').getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('fiche-module1').waitFor();
    expect(await retour()).toBe(true);
    await page.getByTestId('fiche-module1').waitFor({ state: 'detached' });

    await page.getByTestId('modifier-ligne-module1').click();
    await champ('quartier_ville').fill('Ouenzé');
    expect(await retour()).toBe(true);
    await page.getByTestId('modal-protection-saisie').waitFor();
    expect(await retour()).toBe(true);
    await page.getByTestId('modal-protection-saisie').waitFor({ state: 'detached' });
    expect(await champ('quartier_ville').inputValue()).toBe('Ouenzé');
    expect(await retour()).toBe(true);
    await page.getByTestId('modal-protection-saisie').waitFor();
    // "Enregistrer" in the dialog saves and leaves.
    await page.getByTestId('btn-enregistrer-quitter').click();
    await sonder(message).toBe('Modifications enregistrées.');
    expect(await retour()).toBe(false);

    // The drawer and the delete confirmation close before anything else.
    await page.getByLabel('Sélectionner A').check();
    await page.getByRole('button', { name: 'Supprimer (1)' }).click();
    expect(await retour()).toBe(true);
    await page.getByRole('dialog', { name: 'Confirmer la suppression' }).waitFor({ state: 'detached' });
    await page.getByTestId('btn-outils-mobile').evaluate((b) => (b as HTMLButtonElement).click());
    expect(await retour()).toBe(true);
    expect(await retour()).toBe(false);
  });
});

describe('défilement', () => {
  it('la fiche s’ouvre en haut; la liste revient où elle était', async () => {
    await charger('module1');
    await ecrire(MEMBRES, Array.from({ length: 60 }, (_, i) => ({ num_membre: `N-${String(i).padStart(2, '0')}` })));
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(60);
    await page.evaluate(() => window.scrollTo(0, 1500));
    await sonder(() => page.evaluate(() => window.scrollY)).toBe(1500);
    const visible = page.locator('[data-testid="liste-module1"] tbody tr').filter({ has: page.getByRole('button', { name: 'Ouvrir' }) });
    const n = await visible.evaluateAll((trs) => trs.findIndex((tr) => tr.getBoundingClientRect().top > 0));
    await visible.nth(n).getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('fiche-module1').waitFor();
    await sonder(() => page.evaluate(() => window.scrollY)).toBe(0);
    await page.getByTestId('btn-fermer-vue-module').click();
    await sonder(() => page.evaluate(() => window.scrollY)).toBe(1500);
  });
});

describe('collaborateur', () => {
  const copie = (lignesCopie: Fiche[]) => ({ tablesExternes: { [MEMBRES]: lignesCopie } });

  it('hors ligne : son texte, la ligne aussitôt dans la liste; opérations à op_uuid neuf', async () => {
    await charger('module1', { collaborateur: true, ...copie([]) });
    await repondre([{ ok: true, horsLigne: true, message: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.' }]);
    await page.getByTestId('ajouter-module1').click();
    await remplirMembre('M-H');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(message).toBe('Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.');
    await sonder(() => lignes('module1').count()).toBe(1);
    expect(await lire(MEMBRES)).toEqual([]);
    const [op] = await collab('operations');
    expect(op).toMatchObject({ type: 'upsert', table: MEMBRES, record: { num_membre: 'M-H', version_enregistrement: 1, est_formation: false, est_exemple: false } });
    // A new record is made from no row.
    expect(op).not.toHaveProperty('base_version');
    expect(op).toMatchObject({ base_op: null });
    expect(op.type === 'upsert' && String(op.record.op_uuid)).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('conflit : la vue liste et le message; opération à la version de base + 1', async () => {
    await charger('module1', { collaborateur: true, ...copie([{ id: 'r1', num_membre: 'M-1', nom_entrepreneur: 'A', entreprise_activite: 'B', quartier_ville: 'C', telephone_membre: '06', cotisation_annuelle: 1, date_adhesion: '01/01/2026', secteur_membre: 'Commerce & Distribution', statut: 'Membre actif à jour', version_enregistrement: 3, op_uuid: 'ancien' }]) });
    await sonder(() => lignes('module1').count()).toBe(1);
    // First a refusal without text: the form stays; then a conflict: back to the list.
    await repondre([{ ok: false }, { ok: false, conflit: true, message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.' }]);
    await page.getByTestId('modifier-ligne-module1').click();
    await champ('quartier_ville').fill('Moungali');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(message).toBe("Enregistrement refusé par l'appareil maître.");
    expect(await champ('quartier_ville').inputValue()).toBe('Moungali');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(message).toBe('Conflit de version détecté (HTTP 409) : choisissez la version à conserver.');
    await page.getByTestId('liste-module1').waitFor();
    const ops = await collab('operations');
    expect(ops).toHaveLength(2);
    for (const op of ops) {
      // Made from the row the form opened on, named by its identity.
      expect(op).toMatchObject({ type: 'upsert', base_op: 'ancien', base_version: 3, record: { id: 'r1', version_enregistrement: 4, quartier_ville: 'Moungali' } });
    }
    const uuids = ops.map((o) => (o.type === 'upsert' ? o.record.op_uuid : null));
    expect(new Set([...uuids, 'ancien']).size).toBe(3);
  });

  it('trois suppressions, la deuxième refusée : deux envoyées, la première quitte la sélection', async () => {
    await charger('module1', {
      collaborateur: true,
      ...copie(['a', 'b', 'c'].map((id, i) => ({ id, num_membre: id.toUpperCase(), modifie_le: `2026-01-0${3 - i}`, version_enregistrement: i + 4 }))),
    });
    await sonder(() => lignes('module1').count()).toBe(3);
    for (const n of ['A', 'B', 'C']) await page.getByLabel(`Sélectionner ${n}`).check();
    await repondre([{ ok: true }, { ok: false }]);
    await page.getByRole('button', { name: 'Supprimer (3)' }).click();
    await page.getByTestId('confirmer-suppression').click();
    await sonder(message).toBe("Suppression refusée par l'appareil maître.");
    // Each naming the row the list showed (these carry no op_uuid), for the owner's side to tell an
    // edit it never saw.
    expect(await collab('operations')).toEqual([
      { type: 'delete', table: MEMBRES, id: 'a', base_op: '', base_version: 4 },
      { type: 'delete', table: MEMBRES, id: 'b', base_op: '', base_version: 5 },
    ]);
    await sonder(() => lignes('module1').count()).toBe(2);
    expect(await page.getByRole('button', { name: 'Supprimer (2)' }).count()).toBe(1);
    expect(await collab('donneesModifiees')).toBe(1);
  });
});

describe('captures', () => {
  it('formulaire, fiche et dialogue à 390 et 1280 px, clair et sombre', { timeout: 180_000 }, async () => {
    await charger('module5');
    await page.evaluate(() => window.magasin.genererExemples('test'));
    for (const [largeur, hauteur] of [
      [390, 844],
      [1280, 900],
    ]) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      for (const theme of ['clair', 'sombre'] as const) {
        await entrer('module5', { theme });
        await sonder(() => lignes('module5').count()).toBe(3);
        await page.getByTestId('ajouter-module5').click();
        await champ('membre_concerne').fill(`Mme Nadège Bakala (${largeur}, ${theme})`);
        await page.getByTestId('bouton-enregistrer').click();
        await erreurDe('num_operation').waitFor();
        await page.screenshot({ path: `e2e/captures/fiche-formulaire-${largeur}-${theme}.png`, fullPage: true });
        await page.getByTestId('btn-retour-vue-module').click();
        await page.getByTestId('modal-protection-saisie').waitFor();
        await page.screenshot({ path: `e2e/captures/fiche-modale-${largeur}-${theme}.png` });
        await page.getByTestId('btn-abandonner-saisie').click();
        const premiere = largeur < 640 ? lignes('module5').first().locator('td').nth(1) : lignes('module5').first().getByRole('button', { name: 'Ouvrir' });
        await premiere.click();
        await page.getByTestId('fiche-module5').waitFor();
        await page.screenshot({ path: `e2e/captures/fiche-vue-${largeur}-${theme}.png`, fullPage: true });
        await page.getByTestId('btn-fermer-vue-module').click();
      }
    }
  });
});
