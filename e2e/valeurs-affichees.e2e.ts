// What the record screen shows is what is stored, in the built application (the real front end
// served by the native harness): amounts and counts hold whole numbers, a fraction already stored is
// shown as stored in the list, the sheet, the CSV file and the PDF; the wide list's cells say their
// alignment; the alignment toolbar stands over an empty list; unlocking leaves the back stack alone.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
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

  it('une fraction déjà stockée se montre telle quelle : liste, fiche, CSV et PDF', async () => {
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
    const liste = page.getByTestId('liste-module4');
    await sonder(() => liste.locator('tbody tr').first().textContent()).toContain('1 000,5 FCFA');
    expect(await liste.locator('tbody tr').first().textContent()).toContain('3,5');

    await liste.getByRole('button', { name: 'Ouvrir' }).click();
    const fiche = page.getByTestId('fiche-module4');
    expect(await fiche.textContent()).toContain('1 000,5 FCFA');
    expect(await fiche.textContent()).toContain('3,5');
    await page.getByTestId('pdf-module4').click();
    const pdf = await nouveauFichier(() => page.getByTestId('apercu-telecharger-pdf').click(), '.pdf');
    await page.getByTestId('fermer-apercu').click();
    const texte = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    expect(texte).toContain('1 000,5 FCFA');
    expect(texte).toContain('3,5');
    await page.getByTestId('btn-retour-vue-module').click();

    // The CSV file holds the stored values, as numbers.
    const csv = await nouveauFichier(() => page.getByTestId('csv-export-module4').click(), '.csv');
    const lignes = readFileSync(csv, 'utf8').split('\r\n');
    expect(lignes[1]).toContain(';3.5;1000.5;');
  }, 120_000);

  it('un reste de calcul binaire stocké (1000.1999999999999) : 1 000,2 dans la liste comme dans le CSV', async () => {
    await ecrireLignes(page, 'opportunites_affaires_reseau', [
      {
        ...enregistrement('op-1'),
        ref_opportunite: 'OPP-2026-77',
        date_partage: '08/11/2026',
        intitule_affaire: 'Fourniture de bureau',
        montant_estime: 1000.3 - 0.1,
        statut: 'Transmise',
      },
    ]);
    await page.getByTestId('nav-module2').click();
    const liste = page.getByTestId('liste-module2');
    await sonder(() => liste.locator('tbody tr').first().textContent()).toContain('1 000,2 FCFA');
    const csv = await nouveauFichier(() => page.getByTestId('csv-export-module2').click(), '.csv');
    const ligne = readFileSync(csv, 'utf8').split('\r\n')[1];
    expect(ligne).toContain(';1000.2');
    expect(ligne).not.toContain('1000.19');
  }, 60_000);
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
