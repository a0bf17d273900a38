// The record screen's list in Chromium: the screen mounted with the root's props, records written in
// the page through the store.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';
import { piloteEcranModule } from './outils/ecran-module';
import type { ReglagesPage } from './pages/ecran-module';

let serveur: ServeurDev;
let nav: Navigateur;
let page: Page;
const { afficher, entrer, ecrire } = piloteEcranModule(() => page);
beforeAll(async () => {
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 900 });
  page = nav.page;
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

async function charger(reglages: Partial<ReglagesPage> = {}) {
  await page.goto(`${serveur.url}/e2e/pages/ecran-module.html`);
  await page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  await page.evaluate(() => Promise.all(window.magasin.baseLocale.tables.map((t) => t.clear())));
  await afficher(reglages);
}

// The machine is shared with other test runs: the polls wait longer than Vitest's one second.
const sonder = <T,>(f: () => T | Promise<T>, options: { message?: string } = {}) =>
  expect.poll(f, { timeout: 30_000, ...options });

const liste = (id: string) => page.getByTestId(`liste-${id}`);
const lignes = (id: string) => liste(id).locator('tbody tr');
const textesColonne = (id: string, n: number) =>
  lignes(id).evaluateAll((trs, n) => trs.map((tr) => tr.children[n]?.textContent ?? ''), n);
const entetes = (id: string) =>
  liste(id).locator('thead th').evaluateAll((ths) => ths.map((th) => th.textContent ?? ''));
const compte = () => page.locator('.zorvel-mod-hdr p').textContent();
const indicateurs = () => page.locator('.zorvel-kpi-value').allTextContents();

const MEMBRES = 'membres_farnolt';
const OPPORTUNITES = 'opportunites_affaires_reseau';

describe('recherche, filtre, tri', () => {
  beforeEach(async () => {
    await charger();
    await ecrire(MEMBRES, [
      { num_membre: 'M-1', nom_entrepreneur: 'École des Métiers Sarl', cotisation_annuelle: 60000, statut: 'Membre actif à jour' },
      { num_membre: 'M-2', nom_entrepreneur: 'Bruno Valcourt', cotisation_annuelle: 45000, statut: 'Cotisation à renouveler' },
      { num_membre: 'M-3', nom_entrepreneur: 'Aline Sorel', cotisation_annuelle: 12000, statut: 'Membre actif à jour' },
    ]);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(3);
  });

  it('cherche sans accents dans les valeurs stockées, nombres sans séparateur', async () => {
    const recherche = page.getByTestId('recherche-module1');
    // Each case expects other rows than the case before: a list not yet searched never passes.
    const cas: [string, string[]][] = [
      ['ecole', ['M-1']],
      ['60 000', []],
      ['60000', ['M-1']],
      ['', ['M-1', 'M-2', 'M-3']],
    ];
    for (const [texte, attendu] of cas) {
      await recherche.fill(texte);
      // The list applies the search behind the field and shows the previous rows until then: the
      // poll waits for exactly the expected rows, never for rows that merely include them.
      await sonder(async () => (await textesColonne('module1', 1).catch(() => [])).sort(), { message: texte }).toEqual(attendu);
      if (attendu.length === 0) {
        await sonder(() => page.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.').count()).toBe(1);
      }
    }
    expect(await recherche.getAttribute('aria-label')).toBe('Rechercher dans Membres, Entreprises & Adhésions');
  });

  it('garde deux lignes cochées quand le filtre change; « Tout sélectionner » ne se coche que sur les lignes montrées', async () => {
    await page.getByLabel('Sélectionner M-1').check();
    await page.getByLabel('Sélectionner M-2').check();
    const tout = page.getByLabel('Tout sélectionner');
    expect(await tout.isChecked()).toBe(false);
    await page.getByTestId('filtre-module1').selectOption('Cotisation à renouveler');
    await sonder(() => lignes('module1').count()).toBe(1);
    expect(await tout.isChecked()).toBe(true);
    await page.getByTestId('filtre-module1').selectOption('TOUS');
    await sonder(() => lignes('module1').count()).toBe(3);
    expect(await page.getByLabel('Sélectionner M-1').isChecked()).toBe(true);
    expect(await page.getByLabel('Sélectionner M-2').isChecked()).toBe(true);
    expect(await tout.isChecked()).toBe(false);
    // The filtered list is now M-3 alone: two ids are selected, one row shows, unticked.
    await page.getByTestId('filtre-module1').selectOption('Membre actif à jour');
    await page.getByTestId('recherche-module1').fill('aline');
    await sonder(() => lignes('module1').count()).toBe(1);
    expect(await tout.isChecked()).toBe(false);
  });

  it('garde recherche, filtre et tri au retour; les oublie au rechargement', async () => {
    await page.getByTestId('recherche-module1').fill('a');
    await page.getByTestId('filtre-module1').selectOption('Membre actif à jour');
    await liste('module1').locator('thead th', { hasText: 'Cotisation annuelle' }).click();
    // Another module in the same screen, then another screen altogether.
    await afficher({ moduleId: 'module2' });
    await page.getByTestId('module-module2').waitFor();
    await afficher({ moduleId: 'module1' });
    expect(await page.getByTestId('recherche-module1').inputValue()).toBe('a');
    await entrer('module1');
    expect(await page.getByTestId('recherche-module1').inputValue()).toBe('a');
    expect(await page.getByTestId('filtre-module1').inputValue()).toBe('Membre actif à jour');
    await sonder(() => entetes('module1')).toContain('Cotisation annuelle [A-Z]');
    await sonder(() => textesColonne('module1', 1)).toEqual(['M-3', 'M-1']);

    await page.reload();
    await page.waitForSelector('body[data-pret="1"]', { state: 'attached' });
    await page.getByTestId('module-module1').waitFor();
    expect(await page.getByTestId('recherche-module1').inputValue()).toBe('');
    expect(await page.getByTestId('filtre-module1').inputValue()).toBe('TOUS');
    await sonder(() => entetes('module1')).toContain('Nom du dirigeant [A-Z]');
  });
});

describe('longue liste', () => {
  // Rows of one, two and three lines: a row out of sight counts an estimated height, and coming
  // back must still show the rows that were seen, not merely the same scroll position.
  it('montre toutes les lignes par tranches et revient aux mêmes lignes', async () => {
    await charger();
    await page.evaluate(async () => {
      const lignes = Array.from({ length: 700 }, (_, i) => ({
        id: `id-${String(i).padStart(4, '0')}`,
        op_uuid: `op-${i}`,
        version_enregistrement: 1,
        cree_le: '2026-01-01T00:00:00.000Z',
        modifie_le: '2026-01-01T00:00:00.000Z',
        num_membre: `N-${String(i).padStart(4, '0')}`,
        nom_entrepreneur: `Membre ${String(i).padStart(4, '0')}`,
        // The first rows are of one line, most of the others of three.
        entreprise_activite: i < 40 || i % 4 === 0 ? '' : 'Entreprise générale de bâtiment, de menuiserie et de transport',
        cotisation_annuelle: i,
        est_formation: false,
      }));
      await window.magasin.baseLocale.tableModule('membres_farnolt').bulkPut(lignes);
    });
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(700);
    // Down by steps, as a reader scrolls: the rows passed are drawn with their own heights.
    await page.evaluate(async () => {
      for (let y = 300; y <= 6000; y += 300) {
        window.scrollTo(0, y);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      }
    });
    await sonder(() => page.evaluate(() => window.scrollY)).toBeGreaterThan(0);
    const premiereVisible = () =>
      page.evaluate(() => {
        const tr = [...document.querySelectorAll('[data-testid="liste-module1"] tbody tr')].find(
          (l) => l.getBoundingClientRect().bottom > 0,
        );
        return tr?.children[1].textContent;
      });
    const visible = await premiereVisible();

    // Another module in the same screen, then another screen: the list comes back where it was.
    await afficher({ moduleId: 'module2' });
    await page.getByTestId('module-module2').waitFor();
    await page.evaluate(() => window.scrollTo(0, 0));
    await afficher({ moduleId: 'module1' });
    await sonder(premiereVisible).toBe(visible);
    await entrer('module1');
    await sonder(premiereVisible).toBe(visible);

    // A record opened from there (a click where the list is, without scrolling it), then the way back.
    const ouvrir = page.getByTestId('liste-module1').getByRole('row').filter({ hasText: visible! }).getByRole('button', { name: 'Ouvrir' });
    await ouvrir.evaluate((bouton: HTMLElement) => bouton.click());
    await page.getByTestId('btn-retour-vue-module').click();
    await sonder(premiereVisible).toBe(visible);
  });
});

describe('tri des dates', () => {
  it('15/12/2025 avant 02/01/2026 en ordre croissant; deux clics reviennent au premier sens', async () => {
    await charger();
    await ecrire(OPPORTUNITES, [
      { ref_opportunite: 'A', date_partage: '02/01/2026', montant_estime: 10 },
      { ref_opportunite: 'B', date_partage: '15/12/2025', montant_estime: 20 },
      { ref_opportunite: 'C', date_partage: '03/01/2026', montant_estime: 30 },
    ]);
    await entrer('module2');
    // The definition's default: newest first.
    await sonder(() => textesColonne('module2', 1)).toEqual(['C', 'A', 'B']);
    const titre = liste('module2').locator('thead th', { hasText: 'Date de transmission' });
    expect(await titre.textContent()).toBe('Date de transmission [Z-A]');
    await titre.click();
    await sonder(() => textesColonne('module2', 2)).toEqual(['15/12/2025', '02/01/2026', '03/01/2026']);
    expect(await titre.getAttribute('aria-sort')).toBe('ascending');
    await titre.click();
    await sonder(() => textesColonne('module2', 1)).toEqual(['C', 'A', 'B']);
    // From the keyboard too.
    await titre.focus();
    await page.keyboard.press('Enter');
    await sonder(() => titre.textContent()).toBe('Date de transmission [A-Z]');
  });
});

describe('indicateurs et exemples', () => {
  it('sur les seuls exemples, puis avec une fiche réelle', async () => {
    await charger();
    await page.evaluate(() => window.magasin.genererExemples('test'));
    await entrer('module1');
    await sonder(compte).toBe('3 éléments (exemples)');
    expect(await indicateurs()).toEqual(['180 000 FCFA', '1', '3']);
    expect(await liste('module1').locator('.zorvel-badge.gris').allTextContents()).toEqual(['EXEMPLE', 'EXEMPLE', 'EXEMPLE']);

    await ecrire(MEMBRES, [{ num_membre: 'R-1', nom_entrepreneur: 'Réel', cotisation_annuelle: 20000, statut: 'Cotisation à renouveler' }]);
    await entrer('module1');
    await sonder(compte).toBe('4 éléments');
    expect(await indicateurs()).toEqual(['20 000 FCFA', '0', '1']);
    expect(await lignes('module1').count()).toBe(4);
  });

  it('tableau large : cellules repérées, alignées et espacées selon les préférences du module', async () => {
    await charger();
    await page.evaluate(() => window.magasin.genererExemples('test'));
    await ecrire(MEMBRES, [{ num_membre: 'R-1', nom_entrepreneur: 'Sans ville', quartier_ville: '', cotisation_annuelle: '' }]);
    const id = await page.evaluate(
      async () => (await window.magasin.baseLocale.tableModule('membres_farnolt').where('num_membre').equals('R-1').first())!.id,
    );
    await page.evaluate((id) => {
      const prefs = {
        module1: { densiteGlobale: 'compact', colonnes: { secteur_membre: { v: 'top' } }, cellules: { [`${id}::nom_entrepreneur`]: { h: 'right', pad: 'confort' } } },
      };
      localStorage.setItem('zorvel-table-align-v1', JSON.stringify(prefs));
    }, id);
    await entrer('module1');
    await sonder(() => lignes('module1').count()).toBe(4);
    const table = liste('module1').locator('table');
    expect(await table.evaluate((t) => (t as HTMLElement).style.getPropertyValue('--zorvel-cell-pad'))).toBe('6px 9px');
    expect(await liste('module1').locator('thead th').evaluateAll((ths) => ths.map((th) => th.className))).toEqual([
      'zorvel-col-chk', 'centre', '', '', '', '', 'num', 'zorvel-col-act',
    ]);
    const cellule = (cle: string) => liste('module1').locator(`[data-cell-key="${id}::${cle}"]`);
    // What the cell shows: its own alignment, else its column's, else the density and the default.
    const alignement = (cle: string) =>
      cellule(cle).evaluate((td) => {
        const style = getComputedStyle(td);
        return [style.textAlign, style.alignContent, style.padding];
      });
    expect(await alignement('nom_entrepreneur')).toEqual(['right', 'center', '14px 16px']);
    expect(await alignement('secteur_membre')).toEqual(['left', 'start', '6px 9px']);
    expect(await alignement('num_membre')).toEqual(['center', 'center', '6px 9px']);
    expect(await alignement('cotisation_annuelle')).toEqual(['right', 'center', '6px 9px']);
    // An empty value shows nothing; an empty amount reads 0.
    expect(await cellule('quartier_ville').textContent()).toBe('');
    expect(await cellule('cotisation_annuelle').textContent()).toBe('0 FCFA');
    expect(await cellule('cotisation_annuelle').getAttribute('class')).toBe('num');
    expect(await liste('module1').locator('[data-cell-key="ex-module1-1::num_membre"]').textContent()).toBe('EXEMPLE VLN-2026-001');
    expect(await page.getByLabel('Sélectionner VLN-2026-001').count()).toBe(1);
    expect(await liste('module1').locator('thead th').nth(2).getAttribute('title')).toBe('Cliquer pour trier (double-clic pour aligner)');
    // The edit icon is the style sheet's image: its address resolves from the page, not from the style
    // sheet's folder, and the file it names loads.
    const icone = liste('module1').getByTestId('modifier-ligne-module1').first().locator('.zorvel-icone-modifier');
    expect(
      await icone.evaluate(async (s) => {
        const adresse = /^url\("(.*)"\)$/.exec(getComputedStyle(s).backgroundImage)?.[1] ?? '';
        const image = new Image();
        image.src = adresse;
        await image.decode();
        return [adresse.endsWith('/icones/crayon.svg'), image.naturalWidth > 0, s.getBoundingClientRect().width];
      }),
    ).toEqual([true, true, 16]);

    await page.setViewportSize({ width: 390, height: 844 });
    await sonder(() => liste('module1').getAttribute('data-mobile-table')).toBe('1');
    const tag = liste('module1').locator('.zorvel-ex-tag').first();
    expect([await tag.textContent(), await tag.getAttribute('title')]).toEqual(['EX', 'Exemple pré-rempli']);
    expect(await liste('module1').locator('thead th').last().getAttribute('aria-label')).toBe('Actions');
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.evaluate(() => localStorage.removeItem('zorvel-table-align-v1'));
  });

  it('un lecteur, ou un rôle absent, ne fait que lire', async () => {
    await charger();
    await ecrire(MEMBRES, [{ num_membre: 'M-1' }]);
    for (const role of ['lecteur', null]) {
      await entrer('module1', { role });
      await sonder(compte, { message: String(role) }).toBe('1 élément · Lecture seule');
    }
    await afficher({ role: 'operateur' });
    await sonder(compte).toBe('1 élément');
  });
});

describe('liste de téléphone', () => {
  beforeAll(async () => {
    await charger();
    await ecrire(OPPORTUNITES, [
      { ref_opportunite: 'A', date_partage: '02/01/2026', montant_estime: 1000000 },
      { ref_opportunite: 'B', date_partage: '15/12/2025', montant_estime: 250000.5 },
    ]);
    await ecrire('seances_conseil_mentorat', [{ code_seance: 'S-1', frais_logistique: 5000 }]);
  });
  afterAll(() => page.setViewportSize({ width: 1280, height: 900 }));

  it('639 px : trois colonnes courtes et les totaux; 640 px : les six titres, sans totaux', async () => {
    await page.setViewportSize({ width: 639, height: 800 });
    await entrer('module2');
    await sonder(() => entetes('module2')).toEqual(['', 'Réf.', 'Date ▼', 'Chiffre', '⋮']);
    expect(await liste('module2').getAttribute('data-mobile-table')).toBe('1');
    const totaux = page.getByTestId('ligne-totaux-module2');
    // The amount spreads over the date before it, which has no total of its own.
    // 1 000 000 + 250 000.5, rounded as money is.
    expect(await totaux.locator('td').allTextContents()).toEqual(['', 'Total (2)', '1 250 001 FCFA', '']);
    expect(await totaux.locator('td').nth(2).getAttribute('colspan')).toBe('2');

    await page.setViewportSize({ width: 640, height: 800 });
    await sonder(() => entetes('module2')).toEqual([
      '',
      'Réf. recommandation',
      'Date de transmission [Z-A]',
      'Marché ou opportunité',
      'Transmis par',
      'Membre bénéficiaire',
      "Chiffre d'affaires estimé",
      'Actions',
    ]);
    expect(await totaux.count()).toBe(0);
    expect(await liste('module2').getAttribute('data-mobile-table')).toBeNull();
  });

  it('module3 à 639 px : pas de totaux', async () => {
    await page.setViewportSize({ width: 639, height: 800 });
    await entrer('module3');
    await sonder(() => entetes('module3')).toEqual(['', 'Réf.', 'Date ▼', 'Sujet', '⋮']);
    expect(await page.getByTestId('ligne-totaux-module3').count()).toBe(0);
  });
});

describe('chargements', () => {
  // Ten rounds and eight screenshots: generous limits for a loaded machine.
  it('une lecture de module2 retenue pendant que module3 s’ouvre ne remplit jamais module3, dix fois de suite', { timeout: 180_000 }, async () => {
    await charger();
    await ecrire(OPPORTUNITES, [{ ref_opportunite: 'OPP-RETENUE', date_partage: '01/01/2026' }]);
    await ecrire('seances_conseil_mentorat', [{ code_seance: 'SEA-OUVERTE', date_conseil: '01/01/2026' }]);
    // Records every row the module3 table ever shows, not only the last state.
    await page.evaluate(() => {
      const vus = new Set<string>();
      (window as unknown as { vusModule3: Set<string> }).vusModule3 = vus;
      new MutationObserver(() => {
        document.querySelectorAll('[data-testid="liste-module3"] tbody tr').forEach((tr) => vus.add(tr.textContent ?? ''));
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    for (let tour = 0; tour < 10; tour++) {
      await page.evaluate(() => {
        const verrou = window.ecranTest.verrouillerTable('opportunites_affaires_reseau');
        window.ecranTest.afficher({ moduleId: 'module2' });
        (window as unknown as { verrou: typeof verrou }).verrou = verrou;
      });
      await page.getByTestId('module-module2').waitFor();
      await page.evaluate(() => window.ecranTest.afficher({ moduleId: 'module3' }));
      await sonder(() => textesColonne('module3', 1)).toEqual(['SEA-OUVERTE']);
      await page.evaluate(() => (window as unknown as { verrou: { relacher(): void } }).verrou.relacher());
      // Let the held read end and its result arrive.
      await page.evaluate(() =>
        window.magasin.baseLocale.table('opportunites_affaires_reseau').count().then(
          () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))),
        ),
      );
      expect(await textesColonne('module3', 1), `tour ${tour}`).toEqual(['SEA-OUVERTE']);
    }
    const vus = await page.evaluate(() => [...(window as unknown as { vusModule3: Set<string> }).vusModule3]);
    expect(vus.some((t) => t.includes('OPP-RETENUE'))).toBe(false);
    expect(vus.length).toBeGreaterThan(0);
  });

  it('une lecture impossible le dit et ne prétend pas la table vide', async () => {
    await charger();
    await entrer('module1', { tableCassee: true });
    const message = page.getByTestId('message-info-module');
    await sonder(() => message.locator('span').textContent()).toBe('Lecture des données locales impossible.');
    expect(await page.getByText(/Aucun élément enregistré/).count()).toBe(0);
    expect(await page.getByText('Chargement des données locales...').count()).toBe(0);
    await page.getByLabel('Fermer le message').click();
    expect(await message.count()).toBe(0);
  });

  it('chez un collaborateur, lit la copie de travail et suit chacune de ses mises à jour', async () => {
    await charger();
    const copie = (refs: string[]) => ({
      [OPPORTUNITES]: refs.map((r, i) => ({ id: r, ref_opportunite: r, modifie_le: `2026-01-0${i + 1}` })),
    });
    await entrer('module2', { tablesExternes: copie(['X']) });
    await sonder(() => textesColonne('module2', 1)).toEqual(['X']);
    await afficher({ tablesExternes: copie(['X', 'Y']) });
    await sonder(() => textesColonne('module2', 1)).toEqual(['Y', 'X']);
  });
});

describe('captures', () => {
  it('liste à 390 et 1280 px, thèmes clair et sombre', { timeout: 180_000 }, async () => {
    await charger();
    await page.evaluate(() => window.magasin.genererExemples('test'));
    await ecrire('caisse_solidarite_entrepreneurs', [
      {
        num_operation: 'SOL-2026-101',
        date_operation: '02/12/2026',
        membre_concerne: 'Mme Nadège Bakala (avance fonds de roulement)',
        type_mouvement: "Avance d'urgence coup dur",
        mode_reglement: 'Mobile Money Réseau',
        montant_attendu: 150000,
        montant_verse: 150000,
        statut: 'Soutien décaissé',
      },
    ]);
    for (const [largeur, hauteur] of [
      [390, 844],
      [1280, 900],
    ]) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      for (const theme of ['clair', 'sombre'] as const) {
        for (const moduleId of ['module1', 'module5']) {
          await entrer(moduleId, { theme });
          await sonder(() => lignes(moduleId).count()).toBeGreaterThan(0);
          await page.getByLabel(/^Sélectionner /).first().check();
          await page.screenshot({ path: `e2e/captures/ecran-${moduleId}-${largeur}-${theme}.png`, fullPage: true });
        }
      }
    }
    await page.setViewportSize({ width: 1280, height: 900 });
  });
});
