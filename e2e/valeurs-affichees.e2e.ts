// Numbers in the built application (the real front end served by the native harness): amounts and
// counts are typed as whole numbers; an amount stored with a fraction is shown as the nearest whole
// number in the list, the sheet, the preview, the PDF, the amount in words and the key figures, and
// kept as stored in the CSV file; an imported CSV file's figures are read as a spreadsheet writes
// them (exponent form, no-break group blanks); a figure typed with any blank between its groups is
// that figure; a stored text in exponent form or grouped by any blank, as a sync package may bring
// it, is that number on every screen and document; the wide list's cells say their alignment; the
// alignment toolbar stands over an empty list; unlocking leaves the back stack alone.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { modulesMetier } from '../web/modules/definitions';
import type { DefinitionChamp } from '../web/modules/types';
import { creerProprietaireAwa, ecrireLignes, lireStore } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const fichiers = () => (existsSync(dossierDocuments()) ? readdirSync(dossierDocuments()) : []);
const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 30_000 });

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-valeurs-'));
  const env = { USERPROFILE: maison, LOCALAPPDATA: maison };
  [harnais, nav] = await Promise.all([demarrerHarnais({ env }), ouvrirChromium({ largeur: 1280, hauteur: 900 })]);
  page = nav.page;
  await installerPontBureau(page, harnais.url);
  // A real owner with a PIN: the unlock test needs one.
  await creerProprietaireAwa(page, harnais.url);
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

const retour = () => page.evaluate(() => window.dispatchEvent(new Event('zorvel-back')));

/** Saves a new file through `action` and gives its path. */
async function nouveauFichier(action: () => Promise<void>, fin: string): Promise<string> {
  const avant = new Set(fichiers());
  await action();
  let nom: string | undefined;
  await sonder(() => (nom = fichiers().find((f) => f.endsWith(fin) && !avant.has(f)))).toBeDefined();
  return join(dossierDocuments(), nom!);
}

/** What every stored record carries besides its fields: one place for the rows these tests store as older data would. */
const enregistrement = (id: string) => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: 1,
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: '2026-01-01T00:00:00.000Z',
  est_formation: false,
  est_exemple: false,
});

describe('montants et nombres entiers', () => {
  it('chaque champ montant ou entier des cinq modules refuse « 3,5 », « 1 000,50 » et « 2.5 » avec son message ; rien n’est enregistré', async () => {
    for (const module of modulesMetier) {
      const nombres = module.champs.filter((c) => c.type === 'montant' || c.type === 'entier');
      await page.getByTestId(`nav-${module.id}`).click();
      await page.getByTestId(`ajouter-${module.id}`).click();
      for (const saisie of ['3,5', '1 000,50', '2.5']) {
        for (const c of nombres) await page.getByTestId(`champ-${c.cle}`).fill(saisie);
        await page.getByTestId('bouton-enregistrer').click();
        for (const c of nombres) {
          const attendu =
            c.type === 'montant'
              ? `Le champ « ${c.libelle} » n'accepte que des montants entiers, sans virgule ni point (par exemple 45 000).`
              : `Le champ « ${c.libelle} » n'accepte que des nombres entiers, sans virgule ni point (par exemple 12).`;
          await sonder(() => page.locator(`#erreur-${c.cle}`).textContent()).toBe(attendu);
        }
      }
      expect(await lireStore(page, module.table), module.id).toEqual([]);
      await page.getByTestId('btn-retour-vue-module').click();
      await page.getByTestId('btn-abandonner-saisie').click();
      await page.getByTestId(`ajouter-${module.id}`).waitFor();
    }
  }, 120_000);

  it('un refus montre la saisie telle quelle : « 1.000 », « 12,00 », un nombre trop grand pour être gardé exact', async () => {
    const entiers = (c: DefinitionChamp) => `Le champ « ${c.libelle} » n'accepte que des ${c.type === 'montant' ? 'montants' : 'nombres'} entiers`;
    const cas = [
      { saisie: '1.000', message: entiers },
      { saisie: '12,00', message: entiers },
      { saisie: '9007199254740993', message: (c: DefinitionChamp) => `Le champ « ${c.libelle} » n'accepte pas un nombre aussi grand` },
    ];
    for (const module of modulesMetier) {
      const nombres = module.champs.filter((c) => c.type === 'montant' || c.type === 'entier');
      await page.getByTestId(`nav-${module.id}`).click();
      await page.getByTestId(`ajouter-${module.id}`).click();
      for (const { saisie, message } of cas) {
        for (const c of nombres) await page.getByTestId(`champ-${c.cle}`).fill(saisie);
        await page.getByTestId('bouton-enregistrer').click();
        for (const c of nombres) {
          await sonder(() => page.locator(`#erreur-${c.cle}`).textContent()).toContain(message(c));
          expect(await page.getByTestId(`champ-${c.cle}`).inputValue(), `${module.id} ${c.cle}`).toBe(saisie);
        }
      }
      expect(await lireStore(page, module.table), module.id).toEqual([]);
      await page.getByTestId('btn-retour-vue-module').click();
      await page.getByTestId('btn-abandonner-saisie').click();
      await page.getByTestId(`ajouter-${module.id}`).waitFor();
    }
  }, 120_000);

  it('un montant stocké avec une fraction : l’entier le plus proche (moitiés vers le haut) dans la liste, la fiche, l’aperçu, le PDF, la somme en lettres et les chiffres clés ; tel quel dans le CSV', async () => {
    await ecrireLignes(page, 'caisse_solidarite_entrepreneurs', [
      {
        ...enregistrement('sol-1'),
        num_operation: 'SOL-2026-501',
        date_operation: '08/11/2026',
        membre_concerne: 'Mme Awa Kouba',
        type_mouvement: 'Contribution caisse solidarité',
        mode_reglement: 'Mobile Money Réseau',
        montant_attendu: 1234567.5,
        montant_verse: 1.5,
        reste_a_payer: 1234566,
        statut: 'Remboursement en cours',
      },
      {
        ...enregistrement('sol-2'),
        num_operation: 'SOL-2026-502',
        date_operation: '07/11/2026',
        membre_concerne: 'M. Jean Mabiala',
        type_mouvement: "Avance d'urgence coup dur",
        mode_reglement: 'Espèces trésorier en séance',
        montant_attendu: 1236,
        montant_verse: 1236,
        reste_a_payer: 0,
        statut: 'Soutien décaissé',
      },
    ]);
    await page.getByTestId('nav-module5').click();
    const liste = page.getByTestId('liste-module5');
    const ligne = liste.getByRole('row', { name: /SOL-2026-501/ });
    await sonder(() => ligne.textContent()).toContain('1 234 568 FCFA');
    expect(await ligne.textContent()).not.toContain(',5');
    // The key figures: 1.5 in, 1 236 out, a balance of -1 234.5.
    const cartes = await page.getByTestId('module-module5').locator('.zorvel-kpi-grid .zorvel-card').allTextContents();
    expect(cartes.slice(0, 3)).toEqual(['Total entrées2 FCFA', 'Total sorties1 236 FCFA', 'Solde net-1 234 FCFA']);

    await ligne.getByRole('button', { name: 'Ouvrir' }).click();
    const fiche = page.getByTestId('fiche-module5');
    for (const montant of ['1 234 568 FCFA', '2 FCFA', '1 234 566 FCFA']) expect(await fiche.textContent()).toContain(montant);
    await page.getByTestId('pdf-module5').click();
    const feuille = page.getByTestId('apercu-feuille-a4');
    await sonder(() => feuille.textContent()).toContain('1 234 568 FCFA');
    expect(await page.getByTestId('doc-a4-somme-lettres').textContent()).toBe('Arrêté le présent document à la somme de : Deux francs CFA.');
    const pdf = await nouveauFichier(() => page.getByTestId('apercu-telecharger-pdf').click(), '.pdf');
    await page.getByTestId('fermer-apercu').click();
    const texte = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    for (const montant of ['1 234 568 FCFA', '2 FCFA', '1 234 566 FCFA', 'Deux francs CFA.']) expect(texte).toContain(montant);
    expect(texte).not.toMatch(/\d,5 FCFA|virgule/);
    await page.getByTestId('btn-retour-vue-module').click();

    // The CSV file holds the stored values, as numbers.
    const csv = await nouveauFichier(() => page.getByTestId('csv-export-module5').click(), '.csv');
    const lignes = readFileSync(csv, 'utf8').split('\r\n');
    expect(lignes.find((l) => l.startsWith('SOL-2026-501'))).toContain(';1234567.5;1.5;1234566;');

    // The home's synthesis writes the same figures.
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    await sonder(() => page.getByTestId('apercu-feuille-a4').textContent()).toContain('Total entrées : 2 FCFA · Total sorties : 1 236 FCFA · Solde net : -1 234 FCFA');
    await page.getByTestId('fermer-apercu').click();

    // A count stored with a fraction is written without decimals too; the CSV keeps it.
    await ecrireLignes(page, 'rencontres_club_entrepreneurs', [
      {
        ...enregistrement('rc-1'),
        code_rencontre: 'CLB-2026-77',
        date_rencontre: '08/11/2026',
        titre_rencontre: 'Petit-déjeuner des dirigeants',
        presents_inscrits: 3.5,
        budget_rencontre: 1000.5,
        statut: 'Tenue avec succès',
      },
    ]);
    await page.getByTestId('nav-module4').click();
    const rencontre = page.getByTestId('liste-module4').getByRole('row', { name: /CLB-2026-77/ });
    await sonder(() => rencontre.locator('td').allTextContents()).toEqual(expect.arrayContaining(['1 001 FCFA', '4']));
    const csvRencontres = await nouveauFichier(() => page.getByTestId('csv-export-module4').click(), '.csv');
    expect(readFileSync(csvRencontres, 'utf8').split('\r\n')[1]).toContain(';3.5;1000.5;');
  }, 120_000);

  it('un reste de calcul binaire stocké (1000.1999999999999) : 1 000 FCFA dans la liste, le nombre stocké dans le CSV, sans exposant', async () => {
    await ecrireLignes(page, 'opportunites_affaires_reseau', [
      {
        ...enregistrement('op-1'),
        ref_opportunite: 'OPP-2026-77',
        date_partage: '08/11/2026',
        intitule_affaire: 'Fourniture de bureau',
        montant_estime: 1000.3 - 0.1,
        statut: 'Transmise',
      },
      {
        ...enregistrement('op-2'),
        ref_opportunite: 'OPP-2026-78',
        date_partage: '07/11/2026',
        intitule_affaire: 'Marché de l’État',
        montant_estime: 1e21,
        statut: 'Transmise',
      },
    ]);
    await page.getByTestId('nav-module2').click();
    const liste = page.getByTestId('liste-module2');
    await sonder(() => liste.getByRole('row', { name: /OPP-2026-77/ }).textContent()).toContain('1 000 FCFA');
    const csv = await nouveauFichier(() => page.getByTestId('csv-export-module2').click(), '.csv');
    const lignes = readFileSync(csv, 'utf8').split('\r\n');
    expect(lignes.find((l) => l.startsWith('OPP-2026-77'))).toContain(';1000.1999999999999;');
    expect(lignes.find((l) => l.startsWith('OPP-2026-78'))).toContain(';1000000000000000000000;');
  }, 60_000);

  it('un CSV importé : nombres en exposant d’un tableur, blancs insécables, signe derrière l’apostrophe de l’export ; 0 pour l’illisible', async () => {
    // [code, count cell, amount cell, stored count, stored amount]: a spreadsheet writes a 12-digit
    // number as "1,23457E+11" in a narrow column.
    const cas: [string, string, string, number, number][] = [
      ['CSV-1', '1,5E+3', '1,5E+3', 1500, 1500],
      ['CSV-2', '1.23457E+11', '1,23457E+11', 123457000000, 123457000000],
      ['CSV-3', '2e3', '+1,5e3', 2000, 1500],
      ['CSV-4', '12\u00a0500', '1\u202f250\u202f000', 12500, 1250000],
      ['CSV-5', 'abc', '', 0, 0],
      ['CSV-6', 'Infinity', '1e400', 0, 0],
      ['CSV-7', '0x10', "'-1,5E+3", 0, -1500],
    ];
    const texte = ['code_rencontre;presents_inscrits;budget_rencontre', ...cas.map(([code, n, m]) => `${code};${n};${m}`)].join('\r\n');
    await page.getByTestId('nav-module4').click();
    await page
      .getByTestId('csv-import-module4')
      .locator('input[type="file"]')
      .setInputFiles({ name: 'tableur.csv', mimeType: 'text/csv', buffer: Buffer.from(texte) });
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain('7 ligne(s) importée(s) depuis le fichier CSV.');

    const stockees = (await lireStore(page, 'rencontres_club_entrepreneurs')).filter((f) => String(f.code_rencontre).startsWith('CSV-'));
    const lues = Object.fromEntries(stockees.map((f) => [f.code_rencontre, [f.presents_inscrits, f.budget_rencontre]]));
    expect(lues).toEqual(Object.fromEntries(cas.map(([code, , , n, m]) => [code, [n, m]])));

    // The wide list writes the count in the French format and the amount with its currency.
    const liste = page.getByTestId('liste-module4');
    const affiche: [string, string, string][] = [
      ['CSV-1', '1 500', '1 500 FCFA'],
      ['CSV-2', '123 457 000 000', '123 457 000 000 FCFA'],
      ['CSV-3', '2 000', '1 500 FCFA'],
      ['CSV-4', '12 500', '1 250 000 FCFA'],
      ['CSV-5', '0', '0 FCFA'],
      ['CSV-6', '0', '0 FCFA'],
    ];
    for (const [code, nombre, montant] of affiche) {
      await sonder(() => liste.getByRole('row', { name: new RegExp(`${code}\\b`) }).locator('td').allTextContents()).toEqual(
        expect.arrayContaining([nombre, montant]),
      );
    }
    await liste.getByRole('row', { name: /CSV-2\b/ }).getByRole('button', { name: 'Ouvrir' }).click();
    const fiche = page.getByTestId('fiche-module4');
    await sonder(() => fiche.textContent()).toContain('123 457 000 000 FCFA');
    await page.getByTestId('btn-retour-vue-module').click();
  }, 60_000);
});

describe('nombres saisis avec des blancs et nombres stockés en texte', () => {
  const lignesRencontre = (texte: RegExp) => page.getByTestId('liste-module4').getByRole('row', { name: texte });
  const cellules = (texte: RegExp) => lignesRencontre(texte).locator('td').allTextContents();
  const cartes = (moduleId: string) => page.getByTestId(`module-${moduleId}`).locator('.zorvel-kpi-grid .zorvel-card').allTextContents();

  it('« 1 500 » saisi avec une espace fine, une espace tabulaire ou une tabulation est enregistré 1500 et se relit dans la liste et la fiche', async () => {
    const blancs: [string, string][] = [
      ['fine', '\u2009'],
      ['tabulaire', '\u2007'],
      ['tabulation', '\t'],
    ];
    await page.getByTestId('nav-module4').click();
    for (const [nom, blanc] of blancs) {
      await page.getByTestId('ajouter-module4').click();
      await page.getByTestId('champ-titre_rencontre').fill(`Saisie blanc ${nom}`);
      await page.getByTestId('champ-lieu_accueil').fill('Salle du club');
      await page.getByTestId('champ-presents_inscrits').fill(`2${blanc}000`);
      await page.getByTestId('champ-budget_rencontre').fill(`1${blanc}500`);
      await page.getByTestId('bouton-enregistrer').click();
      // Saved, not refused under its field: the list is back and shows the row.
      await sonder(async () => ({
        erreurs: await page.locator('.zorvel-error').allTextContents(),
        cellules: await cellules(new RegExp(`Saisie blanc ${nom}`)),
      })).toEqual({ erreurs: [], cellules: expect.arrayContaining(['2 000', '1 500 FCFA']) });
    }
    const stockees = (await lireStore(page, 'rencontres_club_entrepreneurs')).filter((f) => String(f.titre_rencontre).startsWith('Saisie blanc'));
    expect(stockees.map((f) => [f.presents_inscrits, f.budget_rencontre])).toEqual(blancs.map(() => [2000, 1500]));

    await lignesRencontre(/Saisie blanc tabulation/).getByRole('button', { name: 'Ouvrir' }).click();
    await sonder(() => page.getByTestId('fiche-module4').locator('dd').allTextContents()).toEqual(expect.arrayContaining(['2 000', '1 500 FCFA']));
    await page.getByTestId('btn-retour-vue-module').click();
  }, 60_000);

  it('un paquet de synchronisation qui porte « 2e3 » et « 2e1 » : 2 000 FCFA et 20 dans la liste, les chiffres clés, la fiche, le document et le formulaire', async () => {
    const paquet = join(maison, 'sync-nombres-texte.json');
    const rencontre = {
      ...enregistrement('exp-1'),
      code_rencontre: 'EXP-2026-01',
      date_rencontre: '09/11/2026',
      titre_rencontre: 'Rencontre venue d’un paquet',
      format_rencontre: 'Soirée speed-networking',
      lieu_accueil: 'Hôtel Atlantic',
      presents_inscrits: '2e1',
      budget_rencontre: '2e3',
      statut: 'Tenue avec succès',
    };
    // Grouped by a thin space, as another program may have written it.
    const seconde = { ...rencontre, ...enregistrement('exp-2'), code_rencontre: 'EXP-2026-02', presents_inscrits: '1\u20092', budget_rencontre: '1\u2009000' };
    const operation = {
      ...enregistrement('exp-3'),
      num_operation: 'EXP-2026-03',
      date_operation: '09/11/2026',
      membre_concerne: 'Mme Awa Kouba',
      type_mouvement: 'Contribution caisse solidarité',
      mode_reglement: 'Mobile Money Réseau',
      montant_attendu: '2e3',
      montant_verse: '1,5E+3',
      reste_a_payer: '5e2',
      statut: 'Remboursement en cours',
    };
    writeFileSync(
      paquet,
      JSON.stringify({
        version_format: 1,
        tables: { rencontres_club_entrepreneurs: [rencontre, seconde], caisse_solidarite_entrepreneurs: [operation] },
        tombstones: [],
      }),
    );
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('input-importer-paquet-sync').setInputFiles(paquet);
    await sonder(() => page.getByTestId('message-equipe').textContent()).toBe(
      'Synchronisation : 3 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );

    // The list and the key figures of the records the search keeps.
    await page.getByTestId('nav-module4').click();
    await page.getByTestId('recherche-module4').fill('EXP-2026');
    await sonder(() => cellules(/EXP-2026-01/)).toEqual(expect.arrayContaining(['20', '2 000 FCFA']));
    expect(await cellules(/EXP-2026-02/)).toEqual(expect.arrayContaining(['12', '1 000 FCFA']));
    await sonder(() => cartes('module4')).toEqual(expect.arrayContaining(['Total budget collation / salle3 000 FCFA']));

    // The sheet, then its document as the preview and the PDF write it.
    await lignesRencontre(/EXP-2026-01/).getByRole('button', { name: 'Ouvrir' }).click();
    await sonder(() => page.getByTestId('fiche-module4').locator('dd').allTextContents()).toEqual(expect.arrayContaining(['20', '2 000 FCFA']));
    await page.getByTestId('pdf-module4').click();
    const feuille = page.getByTestId('apercu-feuille-a4');
    await sonder(() => feuille.textContent()).toContain('2 000 FCFA');
    expect(await feuille.getByText('20', { exact: true }).count()).toBe(1);
    const pdf = await nouveauFichier(() => page.getByTestId('apercu-telecharger-pdf').click(), '.pdf');
    await page.getByTestId('fermer-apercu').click();
    const texte = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    expect(texte).toContain('2 000 FCFA');
    expect(texte).not.toMatch(/2e[13]/);

    // The edit form starts from the numbers the sheet shows, and saving it changes no figure.
    await page.getByTestId('modifier-fiche-module4').click();
    expect([await page.getByTestId('champ-presents_inscrits').inputValue(), await page.getByTestId('champ-budget_rencontre').inputValue()]).toEqual([
      '20',
      '2 000',
    ]);
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain('Modifications enregistrées.');
    const enregistree = (await lireStore(page, 'rencontres_club_entrepreneurs')).find((f) => f.id === 'exp-1');
    expect([enregistree?.presents_inscrits, enregistree?.budget_rencontre, enregistree?.version_enregistrement]).toEqual([20, 2000, 2]);
    await page.getByTestId('recherche-module4').fill('');

    // The fund: the computed balance as stored, the amount in words, the key figures.
    await page.getByTestId('nav-module5').click();
    await page.getByTestId('recherche-module5').fill('EXP-2026-03');
    await sonder(() => cartes('module5')).toEqual(expect.arrayContaining(['Total entrées1 500 FCFA']));
    await page.getByTestId('liste-module5').getByRole('row', { name: /EXP-2026-03/ }).getByRole('button', { name: 'Ouvrir' }).click();
    await sonder(() => page.getByTestId('fiche-module5').locator('dd').allTextContents()).toEqual(
      expect.arrayContaining(['2 000 FCFA', '1 500 FCFA', '500 FCFA']),
    );
    await page.getByTestId('pdf-module5').click();
    await sonder(() => page.getByTestId('doc-a4-somme-lettres').textContent()).toBe(
      'Arrêté le présent document à la somme de : Mille cinq cents francs CFA.',
    );
    await page.getByTestId('fermer-apercu').click();
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('recherche-module5').fill('');
  }, 90_000);
});

describe('tableau large et mode alignement', () => {
  it('chaque cellule porte l’alignement que le mode a réglé ; la barre reste sur une recherche vide', async () => {
    await page.getByTestId('nav-module4').click();
    await page.getByTestId('alignement-cellules-module4').click();
    const cellule = page.locator('td[data-cell-key="rc-1::budget_rencontre"]');
    await cellule.click();
    await page.getByTestId('align-h-left').click();
    await page.getByTestId('align-v-bottom').click();
    await page.getByTestId('align-pad-confort').click();
    await sonder(() => cellule.getAttribute('data-align-v')).toBe('bottom');
    expect([await cellule.getAttribute('data-align-h'), await cellule.getAttribute('data-align-pad')]).toEqual(['left', 'confort']);
    // Another cell of the row keeps its column's alignment.
    const autre = page.locator('td[data-cell-key="rc-1::presents_inscrits"]');
    expect([await autre.getAttribute('data-align-h'), await autre.getAttribute('data-align-v'), await autre.getAttribute('data-align-pad')]).toEqual([
      'right',
      'middle',
      'normal',
    ]);

    // A whole column, from its heading.
    await page.getByTestId('liste-module4').locator('thead th', { hasText: 'Participants inscrits' }).click();
    await page.getByTestId('align-h-center').click();
    await sonder(() => autre.getAttribute('data-align-h')).toBe('center');

    // A search that shows nothing: the toolbar stays; without a target only "Marges" acts.
    await page.getByTestId('recherche-module4').fill('aucune rencontre ne porte ce nom');
    await page.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.').waitFor();
    await page.getByTestId('nav-module3').click();
    await page.getByTestId('nav-module4').click();
    await page.getByTestId('recherche-module4').fill('aucune rencontre ne porte ce nom');
    expect(await page.getByTestId('align-cible-label').textContent()).toBe('Cliquez sur une cellule du tableau');
    expect(await page.getByTestId('align-h-right').isDisabled()).toBe(true);
    await page.getByTestId('align-pad-compact').click();
    await sonder(() => page.getByTestId('align-pad-compact').getAttribute('aria-pressed')).toBe('true');
    const stocke = JSON.parse((await page.evaluate(() => localStorage.getItem('zorvel-table-align-v1'))) ?? '{}');
    expect(stocke.module4.densiteGlobale).toBe('compact');
    await page.getByTestId('recherche-module4').fill('');
    await page.getByTestId('alignement-cellules-module4').click();
  }, 60_000);
});

describe('verrouillage', () => {
  it('Accueil → Aide → Formation, verrouiller, déverrouiller : l’accueil, et le retour mène à l’Aide', async () => {
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('nav-aide').click();
    await page.getByTestId('nav-formation').click();
    await page.getByTestId('ecran-formation').waitFor();
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('login-pin').fill('123456');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.getByTestId('accueil').waitFor({ timeout: 30_000 });
    await retour();
    await page.getByTestId('ecran-aide').waitFor();
    await retour();
    await page.getByTestId('accueil').waitFor();
  }, 60_000);
});
