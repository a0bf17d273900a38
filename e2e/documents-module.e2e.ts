// The record screen's documents, CSV files, WhatsApp summary and alignment mode in Chromium: the
// screen mounted as the root mounts it, files saved through the real save command of the native
// harness (USERPROFILE in a temporary folder, a recording xdg-open first on PATH), PDFs read back
// with poppler.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { piloteEcranModule, type FicheEssai } from './outils/ecran-module';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';
import type { ReglagesPage } from './pages/ecran-module';

let serveur: ServeurDev;
let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;
const { afficher, entrer, ecrire } = piloteEcranModule(() => page);
const DOSSIER_CAPTURES = 'e2e/captures';
const MEMBRES = 'membres_farnolt';
const SOLIDARITE = 'caisse_solidarite_entrepreneurs';

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const journalOuvertures = () => join(maison, 'ouvertures.log');
const ouvertures = () => (existsSync(journalOuvertures()) ? readFileSync(journalOuvertures(), 'utf8').split('\n').filter(Boolean) : []);
const fichiersDocuments = () => (existsSync(dossierDocuments()) ? readdirSync(dossierDocuments()) : []);

// The machine is shared with other test runs: the polls wait longer than Vitest's one second.
const sonder = <T,>(f: () => T | Promise<T>, message?: string) => expect.poll(f, { timeout: 30_000, message });

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-docmod-'));
  mkdirSync(join(maison, 'bin'));
  writeFileSync(join(maison, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${journalOuvertures()}'\n`);
  chmodSync(join(maison, 'bin', 'xdg-open'), 0o755);
  const env = { USERPROFILE: maison, HOME: maison, PATH: `${join(maison, 'bin')}:${process.env.PATH ?? '/usr/bin:/bin'}` };
  [serveur, harnais, nav] = await Promise.all([demarrerViteDev(), demarrerHarnais({ env }), ouvrirChromium({ largeur: 1280, hauteur: 900 })]);
  page = nav.page;
  await installerPontBureau(page, harnais.url);
  mkdirSync(DOSSIER_CAPTURES, { recursive: true });
}, 90_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await serveur?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

async function charger(reglages: Partial<ReglagesPage> = {}, vider = true) {
  await page.goto(`${serveur.url}/e2e/pages/ecran-module.html`);
  await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  if (vider) {
    await page.evaluate(() => {
      localStorage.clear();
      return Promise.all(window.magasin.baseLocale.tables.map((t) => t.clear()));
    });
  }
  await afficher({ moduleId: 'accueil', ...reglages });
}

type Fiche = FicheEssai;
const lire = (table: string) =>
  page.evaluate((t) => window.magasin.baseLocale.tableModule(t).toArray() as Promise<Fiche[]>, table);
const lignes = (id: string) => page.getByTestId(`liste-${id}`).locator('tbody tr');
const message = () => page.getByTestId('message-info-module').locator('span').first().textContent();

function outil(programme: string, args: string[]): string {
  const r = spawnSync(programme, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${programme} ${args.join(' ')} : ${r.stderr}`);
  return r.stdout;
}

/** Saves the open preview's PDF and reads it back: its text (layout kept) and page size. */
async function enregistrerApercu(prefixe: string): Promise<{ texte: string; info: string; nom: string }> {
  const avant = new Set(fichiersDocuments());
  await page.getByTestId('apercu-telecharger-pdf').click();
  let nom = '';
  await sonder(() => {
    nom = fichiersDocuments().find((f) => !avant.has(f) && f.startsWith(prefixe)) ?? '';
    return nom;
  }, `PDF ${prefixe}`).not.toBe('');
  const chemin = join(dossierDocuments(), nom);
  await sonder(() => page.locator('.zorvel-doc-v-status').textContent()).toContain(chemin);
  return { texte: outil('pdftotext', ['-layout', chemin, '-']), info: outil('pdfinfo', [chemin]), nom };
}

const fermerApercu = async () => {
  await page.getByTestId('fermer-apercu').click();
  await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
};

const choisirCsv = (moduleId: string, nom: string, contenu: string | Buffer) =>
  page.getByTestId(`csv-import-${moduleId}`).locator('input[type="file"]').setInputFiles({ name: nom, mimeType: 'text/csv', buffer: Buffer.from(contenu) });

describe('CSV', () => {
  it('exporte une observation piégée entre guillemets (BOM, CRLF, en-tête) et la réimporte telle quelle, en copie', async () => {
    await charger();
    const observation = 'Besoin : devis; "urgent"\nrappeler lundi';
    await ecrire(MEMBRES, [{ num_membre: 'M-1', nom_entrepreneur: 'Aline Sorel', cotisation_annuelle: 60000, statut: 'Membre actif à jour', observations: observation }]);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(1);
    await page.getByTestId('csv-export-module1').click();
    await sonder(message).toMatch(/^1 ligne\(s\) CSV exportée\(s\)\. Fichier enregistré dans : /);
    const nom = fichiersDocuments().find((f) => /^module1-\d{2}-\d{2}-\d{4}\.csv$/.test(f));
    expect(nom).toBeTruthy();
    const octets = readFileSync(join(dossierDocuments(), nom!));
    expect([...octets.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const texte = octets.subarray(3).toString('utf8');
    const [entete, ligne, ...reste] = texte.split('\r\n');
    expect(entete).toBe("N° carte membre;Date d'adhésion;Nom du dirigeant;Entreprise représentée;Secteur d'activité;Ville / Quartier;Téléphone WhatsApp;Cotisation annuelle;Statut;Spécialité & besoins clés");
    expect(ligne).toBe('M-1;;Aline Sorel;;;;;60000;Membre actif à jour;"Besoin : devis; ""urgent""\nrappeler lundi"');
    expect(reste).toEqual([]);
    expect(texte.endsWith('\r\n')).toBe(false);

    await choisirCsv('module1', nom!, octets);
    await sonder(message).toBe('1 ligne(s) importée(s) depuis le fichier CSV.');
    await sonder(() => lignes('module1').count()).toBe(2);
    const fiches = await lire(MEMBRES);
    expect(fiches.map((f) => f.observations)).toEqual([observation, observation]);
    expect(new Set(fiches.map((f) => f.id)).size).toBe(2);
    expect(fiches.every((f) => f.est_exemple !== true)).toBe(true);
  });

  it('« , » : Statut puis statut (le dernier gagne), montant vide 0, date vide aujourd’hui; en-tête seul; lecteur sans import', async () => {
    await charger();
    await entrer('module1');
    await choisirCsv('module1', 'a.csv', 'nom_entrepreneur,Cotisation annuelle,Statut,statut,date_adhesion\nBruno,,Actif,Annulée,\n');
    await sonder(message).toBe('1 ligne(s) importée(s) depuis le fichier CSV.');
    const [fiche] = await lire(MEMBRES);
    const aujourdhui = await page.evaluate(() => new Date().toLocaleDateString('fr-FR'));
    expect(fiche).toMatchObject({ nom_entrepreneur: 'Bruno', cotisation_annuelle: 0, statut: 'Annulée', date_adhesion: aujourdhui, est_exemple: false });

    await choisirCsv('module1', 'a.csv', '\uFEFFnom_entrepreneur;statut\r\n');
    await sonder(message).toBe('Le fichier CSV ne contient aucune donnée à importer.');
    await choisirCsv('module1', 'b.csv', 'Nom;Prénom\nA;B');
    await sonder(message).toBe('Le fichier CSV ne contient aucune colonne reconnue pour ce module.');
    expect(await lire(MEMBRES)).toHaveLength(1);

    await entrer('module1', { role: 'lecteur' });
    await sonder(() => lignes('module1').count()).toBe(1);
    expect(await page.getByTestId('csv-import-module1').count()).toBe(0);
  });

  it('une écriture qui échoue à la troisième ligne : deux lignes listées et comptées dans le message', async () => {
    await charger();
    await entrer('module1');
    await page.evaluate((table) => {
      const put = IDBObjectStore.prototype.put;
      let n = 0;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
        if (this.name === table && ++n === 3) throw new DOMException('Disque plein', 'QuotaExceededError');
        return put.apply(this, args);
      };
    }, MEMBRES);
    const modifiees = () => page.evaluate(() => window.ecranTest.collab.donneesModifiees);
    const avant = await modifiees();
    await choisirCsv('module1', 'c.csv', 'nom_entrepreneur\nA\nB\nC\nD');
    await sonder(message).toBe("Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes. 2 ligne(s) importée(s) avant l'erreur.");
    await sonder(() => lignes('module1').count()).toBe(2);
    expect(await modifiees()).toBe(avant + 1);
  });
});

describe('documents A4', () => {
  it('fiche module5 : somme en lettres; fiche module1 : aucune; WhatsApp sans destinataire', async () => {
    await charger();
    await ecrire(SOLIDARITE, [{ num_operation: 'R-7', membre_concerne: 'Aline', montant_attendu: 200000, montant_verse: 120000 }]);
    await ecrire(MEMBRES, [{ num_membre: 'M-9', nom_entrepreneur: 'Hervé Ledoux', cotisation_annuelle: 60000, telephone_membre: '+242 06 111 22 33', observations: '' }]);
    await entrer('module5');
    await page.getByRole('button', { name: 'Ouvrir', exact: true }).first().click();
    await page.getByTestId('pdf-module5').click();
    const cinq = await enregistrerApercu('module5-portrait-');
    expect(cinq.nom).toMatch(/^module5-portrait-\d{13}\.pdf$/);
    expect(cinq.texte.replace(/\s+/g, ' ')).toContain('Cent vingt mille francs CFA');
    await fermerApercu();

    await entrer('module1');
    await page.getByRole('button', { name: 'Ouvrir', exact: true }).first().click();
    await page.getByTestId('pdf-module1').click();
    const un = await enregistrerApercu('module1-portrait-');
    expect(un.texte).not.toMatch(/Arrêté le présent document/);
    expect(un.texte).toContain('M-9');
    await fermerApercu();

    const avant = ouvertures().length;
    await page.getByTestId('whatsapp-module1').click();
    await sonder(message).toBe('WhatsApp ouvert avec le récapitulatif de la fiche.');
    await sonder(() => ouvertures().length).toBe(avant + 1);
    const lien = new URL(ouvertures().at(-1)!);
    expect(`${lien.host}${lien.pathname}`).toBe('wa.me/');
    expect(lien.searchParams.get('text')).toBe(
      '*Mon Entreprise — Entrepreneur membre*\n- N° carte membre : M-9\n- Nom du dirigeant : Hervé Ledoux\n- Téléphone WhatsApp : +242 06 111 22 33\n- Cotisation annuelle : 60 000 FCFA',
    );
  });

  it('liste module1 : paysage neuf colonnes et TOTAL (n), portrait six; sélection d’une fiche « Réf. : », de deux aucune', async () => {
    await charger();
    await ecrire(MEMBRES, [
      { num_membre: 'M-1', nom_entrepreneur: 'Aline', cotisation_annuelle: 60000, telephone_membre: '+242 01' },
      { num_membre: 'M-2', nom_entrepreneur: 'Bruno', cotisation_annuelle: 45000, telephone_membre: '+242 02' },
    ]);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(2);
    await page.getByTestId('orientation-liste-landscape').click();
    await page.getByTestId('apercu-module1').click();
    const paysage = await enregistrerApercu('module1-landscape-');
    expect(paysage.info).toMatch(/Page size:\s+841\.89 x 595\.28/);
    expect(paysage.texte).toContain('TOTAL (2)');
    expect(paysage.texte).toContain('105 000 FCFA');
    expect(await page.getByTestId('apercu-feuille-a4').locator('thead th').count()).toBe(9);
    expect(paysage.texte).not.toMatch(/Réf\. :/);
    await page.getByTestId('orientation-apercu-portrait').click();
    const portrait = await enregistrerApercu('module1-portrait-');
    expect(portrait.info).toMatch(/Page size:\s+595\.28 x 841\.89/);
    expect(await page.getByTestId('apercu-feuille-a4').locator('thead th').count()).toBe(6);
    await fermerApercu();
    expect(await page.getByTestId('orientation-liste-portrait').getAttribute('aria-checked')).toBe('true');

    await page.getByLabel('Sélectionner M-1').check();
    await page.getByTestId('apercu-selection-module1').click();
    expect(await page.getByTestId('apercu-feuille-a4').textContent()).toContain('Sélection (1)');
    const une = await enregistrerApercu('module1-portrait-');
    expect(une.texte).toMatch(/Réf\. : M-1/);
    await fermerApercu();
    await page.getByLabel('Sélectionner M-2').check();
    await page.getByTestId('apercu-selection-module1').click();
    const deux = await enregistrerApercu('module1-portrait-');
    expect(deux.texte).not.toMatch(/Réf\. :/);
    await fermerApercu();
  });
});

describe('téléphone', () => {
  it('« PDF » de la liste ferme le tiroir; la feuille d’actions ouvre la fiche A4 et son partage; le retour ferme l’aperçu', async () => {
    await charger();
    await ecrire(MEMBRES, [{ num_membre: 'M-5', nom_entrepreneur: 'Aline', cotisation_annuelle: 60000 }]);
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await entrer('module1');
      await sonder(() => page.locator('[data-mobile-table="1"] tbody tr').count()).toBe(1);
      await page.getByTestId('btn-outils-mobile').click();
      await page.getByTestId('pdf-liste-mobile-module1').click();
      await page.getByTestId('visualiseur-a4-interne').waitFor();
      expect(await page.getByTestId('btn-outils-mobile').getAttribute('aria-expanded')).toBe('false');
      expect(await page.getByTestId('apercu-feuille-a4').textContent()).toContain('État — Membres, Entreprises & Adhésions');
      // The viewer answers its own back request; the screen's request closes it too.
      const annule = await page.evaluate(() => !window.dispatchEvent(new Event('zorvel-back-module', { cancelable: true })));
      expect(annule).toBe(true);
      await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });

      await page.getByTestId('btn-actions-ligne-module1').click();
      await page.getByTestId('action-pdf-ligne-module1').click();
      await page.getByTestId('menu-actions-ligne-module1').waitFor({ state: 'detached' });
      await page.getByTestId('visualiseur-a4-interne').waitFor();
      expect(await page.getByTestId('apercu-feuille-a4').textContent()).toContain('60 000 FCFA');
      const avant = ouvertures().length;
      await page.getByTestId('apercu-partager').click();
      await sonder(() => page.locator('.zorvel-doc-v-status').textContent()).toBe('WhatsApp ouvert avec le récapitulatif de la fiche.');
      await sonder(() => ouvertures().length).toBe(avant + 1);
      expect(ouvertures().at(-1)).toMatch(/^https:\/\/wa\.me\/\?text=/);
      await fermerApercu();
    } finally {
      await page.setViewportSize({ width: 1280, height: 900 });
    }
  });
});

describe('mode alignement', () => {
  it('double-clic sur « Nom du dirigeant », Droite : colonne et en-tête alignés, gardé au rechargement, repris par l’aperçu; Réinitialiser', async () => {
    await charger();
    await ecrire(MEMBRES, [
      { num_membre: 'M-1', nom_entrepreneur: 'Aline' },
      { num_membre: 'M-2', nom_entrepreneur: 'Bruno' },
    ]);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(2);
    const entete = page.getByTestId('liste-module1').locator('thead th', { hasText: 'Nom du dirigeant' });
    const triAvant = await entete.getAttribute('aria-sort');
    await entete.dblclick();
    await sonder(() => page.getByTestId('align-cible-label').textContent()).toBe('En-tête · Nom du dirigeant');
    expect(await entete.getAttribute('aria-sort')).toBe(triAvant);
    expect(await page.getByTestId('align-portee-colonne').getAttribute('class')).toContain('actif');
    await page.getByTestId('align-h-right').click();
    const cellules = page.locator('td[data-cell-key$="::nom_entrepreneur"]');
    await sonder(() => cellules.evaluateAll((tds) => tds.map((td) => getComputedStyle(td).textAlign))).toEqual(['right', 'right']);
    expect(await entete.getAttribute('data-align-h')).toBe('right');
    const stocke = JSON.parse((await page.evaluate(() => localStorage.getItem('zorvel-table-align-v1'))) ?? '{}');
    expect(stocke.module1.colonnes.nom_entrepreneur).toEqual({ h: 'right' });

    await charger({}, false);
    await entrer('module1');
    await sonder(() => page.locator('td[data-cell-key$="::nom_entrepreneur"]').first().evaluate((td) => getComputedStyle(td).textAlign)).toBe('right');
    expect(await page.getByTestId('alignement-cellules-module1').textContent()).toBe('Alignement (1)');
    expect(await page.getByTestId('alignement-cellules-module1').getAttribute('aria-pressed')).toBe('false');
    await page.getByTestId('apercu-module1').click();
    const cellule = page.getByTestId('apercu-feuille-a4').locator('td', { hasText: 'Aline' });
    await sonder(() => cellule.evaluate((td) => getComputedStyle(td).textAlign)).toBe('right');
    await fermerApercu();

    await page.getByTestId('alignement-cellules-module1').click();
    await sonder(() => page.getByTestId('align-cible-label').textContent()).toBe('Ligne 1 · N° carte membre');
    await page.getByTestId('align-reset').click();
    await sonder(() => page.getByTestId('alignement-cellules-module1').textContent()).toBe('Alignement');
  });

  it('à 639 px le mode montre le tableau large; captures 390 et 1280, clair et sombre', async () => {
    await charger();
    await ecrire(MEMBRES, [
      { num_membre: 'VLN-2026-001', nom_entrepreneur: 'Aline Sorel', entreprise_activite: 'Saveurs du Marché', secteur_membre: 'Restauration & Services', quartier_ville: 'Brazzaville', cotisation_annuelle: 60000, statut: 'Membre actif à jour' },
      { num_membre: 'VLN-2026-002', nom_entrepreneur: 'Bruno Valcourt', entreprise_activite: 'Studio Graphik', secteur_membre: 'Numérique, Imprimerie & Conseil', quartier_ville: 'Pointe-Noire', cotisation_annuelle: 45000, statut: 'Cotisation à renouveler' },
    ]);
    await page.setViewportSize({ width: 639, height: 900 });
    await entrer('module1');
    await sonder(() => page.locator('[data-mobile-table="1"]').count()).toBe(1);
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByTestId('alignement-cellules-module1').click();
    await sonder(() => page.locator('[data-mobile-table="1"]').count()).toBe(0);
    expect(await page.getByTestId('liste-module1').locator('table.mode-alignement').count()).toBe(1);

    for (const theme of ['clair', 'sombre'] as const) {
      for (const largeur of [390, 1280]) {
        await page.setViewportSize({ width: largeur, height: 900 });
        await afficher({ theme });
        await page.getByTestId('barre-alignement-cellules').waitFor();
        const barre = await page.getByTestId('barre-alignement-cellules').boundingBox();
        expect(barre!.x + barre!.width, `${theme} ${largeur}`).toBeLessThanOrEqual(largeur + 1);
        // The actions column sticks to the right edge only while the table scrolls sideways.
        const actions = page.getByTestId('liste-module1').locator('tbody tr td:last-child').first();
        await sonder(() => actions.evaluate((td) => getComputedStyle(td).position)).toBe(largeur === 390 ? 'sticky' : 'static');
        await page.screenshot({ path: `${DOSSIER_CAPTURES}/documents-module-alignement-${largeur}-${theme}.png`, fullPage: true });
        if (largeur === 390) {
          await page.getByTestId('btn-outils-mobile').click();
          await page.getByTestId('fiche-vierge-module1').waitFor();
          await page.screenshot({ path: `${DOSSIER_CAPTURES}/documents-module-outils-${largeur}-${theme}.png` });
          await page.getByTestId('btn-outils-mobile').click();
        }
        await page.getByRole('button', { name: 'Ouvrir', exact: true }).first().click();
        await page.getByTestId('pdf-module1').waitFor();
        await page.screenshot({ path: `${DOSSIER_CAPTURES}/documents-module-fiche-${largeur}-${theme}.png`, fullPage: true });
        await page.getByTestId('btn-retour-vue-module').click();
        await page.getByTestId('barre-alignement-cellules').waitFor();
      }
    }
    await page.setViewportSize({ width: 1280, height: 900 });
  });
});
