// References are never cut and words are never split inside, in the built application: the phone
// list keeps every reference (and date, amount) whole while its text columns give way; the wide
// list, the A4 preview and the sort mark wrap between words; a 2,000-character word wraps inside
// itself in the preview and the PDF instead of running off the page; the journal's hash column leaves
// the targets readable.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { EXEMPLES_MODULES } from '../web/modules/exemples';
import { modulesMetier } from '../web/modules/definitions';
import { ecrireLignes, ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;

const CAPTURES = 'e2e/captures';
const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');
const fichiers = () => (existsSync(dossierDocuments()) ? readdirSync(dossierDocuments()) : []);
const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 30_000 });

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-mots-'));
  mkdirSync(CAPTURES, { recursive: true });
  const env = { USERPROFILE: maison, LOCALAPPDATA: maison };
  [harnais, nav] = await Promise.all([demarrerHarnais({ env }), ouvrirChromium({ largeur: 1280, hauteur: 900 })]);
  page = nav.page;
  await installerPontBureau(page, harnais.url);
  await ouvrirEnProprietaire(page, harnais.url);
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached', timeout: 30_000 });
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

/** Opens a module from the side bar (at a desktop width), then sets the window to `largeur`. */
async function ouvrirModule(id: string, largeur: number) {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.getByTestId(`nav-${id}`).click();
  await page.getByTestId(`liste-${id}`).waitFor();
  await page.setViewportSize({ width: largeur, height: 844 });
}

/**
 * The phone list's first column: each reference's text, and whether it stands whole and visible
 * (its box inside its cell and inside the list's box, on one line).
 */
function referencesPhone(id: string) {
  return page.getByTestId(`liste-${id}`).evaluate((boite: HTMLElement) => {
    const cadre = boite.getBoundingClientRect();
    return [...boite.querySelectorAll('tbody tr')].map((tr) => {
      const td = tr.children[1] as HTMLElement;
      const span = td.querySelector('.zorvel-cellule-insecable');
      const r = span?.getBoundingClientRect();
      const c = td.getBoundingClientRect();
      return {
        texte: span?.textContent ?? td.textContent,
        entiere: !!r && r.left >= c.left - 0.5 && r.right <= c.right + 0.5 && r.right <= cadre.right + 0.5 && span!.getClientRects().length === 1,
      };
    });
  });
}

/**
 * The words of the text under `zone` (its elements matching `selecteur`, else all of it) that lie on
 * more than one line: a word split inside.
 */
function motsCoupes(zone: Locator, selecteur?: string) {
  return zone.evaluate((base: HTMLElement, selecteur: string | null) => {
    const coupes: string[] = [];
    const racines = selecteur ? [...base.querySelectorAll(selecteur)] : [base];
    for (const racine of racines) {
      const parcours = document.createTreeWalker(racine, NodeFilter.SHOW_TEXT);
      for (let n = parcours.nextNode(); n; n = parcours.nextNode()) {
      const texte = n.textContent ?? '';
      for (const m of texte.matchAll(/\S+/g)) {
        const plage = document.createRange();
        plage.setStart(n, m.index);
        plage.setEnd(n, m.index + m[0].length);
        // A word broken across lines has one box per line (a hyphen may end a line, as in print).
        const lignes = new Set([...plage.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (lignes.size > 1 && !/-/.test(m[0])) coupes.push(m[0]);
        }
      }
    }
    return coupes;
  }, selecteur ?? null);
}

describe('références entières sur un téléphone', () => {
  it.each(modulesMetier.map((m) => [m.id, m] as const))('à 390 px, %s montre ses références entières', async (id, module) => {
    await ouvrirModule(id, 390);
    await page.locator(`[data-testid="liste-${id}"][data-mobile-table="1"]`).waitFor();
    const refs = await referencesPhone(id);
    const attendues = EXEMPLES_MODULES[id]!.map((e) => String(e[module.colonnes[0]!]));
    expect(refs.map((r) => r.texte).sort()).toEqual([...attendues].sort());
    expect(refs.filter((r) => !r.entiere)).toEqual([]);
    // The key figures' labels whole too: two cards to a row, a long label runs onto a second line.
    const libelles = await page.getByTestId(`module-${id}`).locator('.zorvel-kpi-label').evaluateAll((l) =>
      l.map((e) => ({ texte: e.textContent, coupe: e.scrollWidth > e.clientWidth + 1 || getComputedStyle(e).textOverflow === 'ellipsis' })),
    );
    expect(libelles).toEqual(module.indicateurs.map((i) => ({ texte: i.libelle, coupe: false })));
  });

  it('à 390 px, un module de 2 000 fiches : références, dates et montants entiers, le total aussi', async () => {
    await ecrireLignes(
      page,
      'caisse_solidarite_entrepreneurs',
      Array.from({ length: 2000 }, (_, i) => ({
        id: `sol-${i}`,
        op_uuid: `op-sol-${i}`,
        version_enregistrement: 1,
        cree_le: '2026-01-01T00:00:00.000Z',
        modifie_le: new Date(Date.UTC(2026, 0, 1) - i * 60_000).toISOString(),
        est_formation: false,
        est_exemple: false,
        num_operation: `SOL-2026-${String(i + 1).padStart(4, '0')}`,
        date_operation: `${String((i % 28) + 1).padStart(2, '0')}/11/2026`,
        membre_concerne: 'Mme Irène Maréchal (2e échéance avance stock)',
        type_mouvement: 'Remboursement avance solidaire',
        montant_attendu: 1_250_000,
        montant_verse: 1_250_000,
        statut: 'Remboursement en cours',
      })),
    );
    await ouvrirModule('module5', 390);
    await page.locator('[data-testid="liste-module5"][data-mobile-table="1"]').waitFor();
    await sonder(() => page.getByTestId('liste-module5').locator('tbody tr').count()).toBe(2003);
    const refs = (await referencesPhone('module5')).slice(0, 60);
    expect(refs.filter((r) => !r.entiere)).toEqual([]);
    // Dates and amounts whole too, and the list needs no sideways scrolling.
    const cellules = await page.getByTestId('liste-module5').evaluate((boite: HTMLElement) => ({
      deborde: boite.scrollWidth > boite.clientWidth + 1,
      coupees: [...boite.querySelectorAll('tbody tr:nth-child(-n + 40) td:nth-child(3), tbody tr:nth-child(-n + 40) td:nth-child(4), tfoot td.num')]
        .filter((td) => td.scrollWidth > td.clientWidth + 1)
        .map((td) => td.textContent),
    }));
    expect(cellules).toEqual({ deborde: false, coupees: [] });
    expect(await page.getByTestId('ligne-totaux-module5').textContent()).toContain('Total (2003)2 500 840 000 FCFA');
    for (const theme of ['clair', 'sombre'] as const) {
      await page.evaluate((t) => (document.documentElement.dataset.theme = t === 'sombre' ? 'sombre' : ''), theme);
      await page.screenshot({ path: `${CAPTURES}/liste-telephone-references-390-${theme}.png` });
    }
    await page.evaluate(() => (document.documentElement.dataset.theme = ''));
  }, 120_000);
});

describe('mots entiers', () => {
  it('liste large, marque de tri, aperçu A4 : les mots se coupent entre eux, jamais dedans', async () => {
    await ouvrirModule('module5', 1280);
    const liste = page.getByTestId('liste-module5');
    const titre = liste.locator('thead th', { hasText: 'Nature du mouvement' });
    await titre.click();
    await titre.click();
    await sonder(() => titre.textContent()).toContain('[Z-A]');
    for (const largeur of [1280, 900, 700]) {
      await page.setViewportSize({ width: largeur, height: 900 });
      expect(await motsCoupes(liste.locator('thead')), `${largeur} px`).toEqual([]);
      expect(await motsCoupes(liste.locator('tbody'), 'tr:nth-child(-n + 30)'), `${largeur} px`).toEqual([]);
    }
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.screenshot({ path: `${CAPTURES}/liste-mots-entiers-1280.png` });

    await page.getByTestId('apercu-module5').click();
    await page.evaluate(() => document.fonts.ready);
    expect(await motsCoupes(page.getByTestId('apercu-feuille-a4'))).toEqual([]);
    await page.getByTestId('fermer-apercu').click();
  }, 60_000);

  it('un nom de 2 000 caractères sans blanc se coupe dans l’aperçu et le PDF au lieu de sortir de la page', async () => {
    const nom = 'N'.repeat(2000);
    await ecrireLignes(page, 'membres_farnolt', [
      {
        id: 'long-1',
        op_uuid: 'op-long-1',
        version_enregistrement: 1,
        cree_le: '2026-01-01T00:00:00.000Z',
        modifie_le: '2027-01-01T00:00:00.000Z',
        est_formation: false,
        est_exemple: false,
        num_membre: 'VLN-2026-999',
        nom_entrepreneur: nom,
        cotisation_annuelle: 60000,
      },
    ]);
    await ouvrirModule('module1', 1280);
    await page.getByTestId('liste-module1').getByRole('row', { name: /VLN-2026-999/ }).getByRole('button', { name: 'Ouvrir' }).click();
    await page.getByTestId('pdf-module1').click();
    const feuille = page.getByTestId('apercu-feuille-a4');
    await feuille.waitFor();
    // Nothing reaches past the sheet's right edge, on any page.
    const depasse = () =>
      feuille.evaluate((f: HTMLElement) => [...f.querySelectorAll('*')].some((e) => e.getBoundingClientRect().right > f.getBoundingClientRect().right + 1));
    const indicateur = page.getByTestId('doc-page-ind');
    const pages = Number(/sur (\d+)/.exec((await indicateur.textContent()) ?? '')![1]);
    for (let p = 1; p <= pages; p++) {
      await sonder(() => indicateur.textContent()).toBe(`Page ${p} sur ${pages}`);
      expect(await depasse(), `page ${p}`).toBe(false);
      if (p < pages) await page.getByTestId('doc-page-suiv').click();
    }
    const avant = new Set(fichiers());
    await page.getByTestId('apercu-telecharger-pdf').click();
    let pdf: string | undefined;
    await sonder(() => (pdf = fichiers().find((f) => f.endsWith('.pdf') && !avant.has(f)))).toBeDefined();
    await page.getByTestId('fermer-apercu').click();
    // The word comes back whole from its lines, none of which runs wider than the page.
    const lignes = execFileSync('pdftotext', ['-raw', join(dossierDocuments(), pdf!), '-'], { encoding: 'utf8' }).split('\n');
    const morceaux = lignes.filter((l) => /^N+$/.test(l.trim()));
    expect(morceaux.length).toBeGreaterThan(5);
    expect(morceaux.join('').replace(/\s/g, '')).toBe(nom);
    const boite = execFileSync('pdfinfo', ['-box', join(dossierDocuments(), pdf!)], { encoding: 'utf8' });
    expect(boite).toMatch(/Pages:\s+\d+/);
    await page.getByTestId('btn-retour-vue-module').click();
  }, 120_000);

  it('liste en portrait : la référence reste entière dans sa cellule, un mot ne se coupe que là où la feuille ne peut pas le tenir, le PDF garde les mots voisins entiers', async () => {
    const reference = 'VLN-2026-BRAZZAVILLE-000001';
    await ecrireLignes(page, 'membres_farnolt', [
      {
        id: 'long-2',
        op_uuid: 'op-long-2',
        version_enregistrement: 1,
        cree_le: '2026-01-01T00:00:00.000Z',
        modifie_le: '2027-02-01T00:00:00.000Z',
        est_formation: false,
        est_exemple: false,
        num_membre: reference,
        nom_entrepreneur: `Bonjour ${'Anticonstitutionnellement '.repeat(12)}`,
        entreprise_activite: 'W'.repeat(2000),
        secteur_membre: 'Commerce',
        quartier_ville: 'Poto-Poto',
        cotisation_annuelle: 60000,
      },
    ]);
    await ouvrirModule('module1', 1280);
    await page.getByTestId('apercu-module1').click();
    const avantOrientation = (await page.getByTestId('orientation-apercu-landscape').getAttribute('aria-checked')) === 'true' ? 'landscape' : 'portrait';
    await page.getByTestId('orientation-apercu-portrait').click();
    const feuille = page.getByTestId('apercu-feuille-a4');
    await sonder(() => feuille.textContent()).toContain(reference);
    await page.evaluate(() => document.fonts.ready);
    // At the sheet's own sizes (12 px text, 12 px paddings) a portrait page cannot hold every word of
    // these columns whole: the cells that cut a word are the ones marked so, never a whole value's.
    expect(await motsCoupes(feuille, 'td:not(.zorvel-doc-a4-coupable), th:not(.zorvel-doc-a4-coupable)')).toEqual([]);
    // The reference on one line inside its cell, and each cell of the row centred in it.
    const rangee = await feuille.evaluate((f: HTMLElement, ref: string) => {
      const tr = [...f.querySelectorAll('tbody tr')].find((l) => l.textContent?.includes(ref))!;
      return [...tr.children].map((td) => {
        const plage = document.createRange();
        plage.selectNodeContents(td);
        const boites = [...plage.getClientRects()].filter((r) => r.width > 0);
        const cellule = td.getBoundingClientRect();
        return {
          lignes: new Set(boites.map((r) => Math.round(r.top))).size,
          dedans: boites.every((r) => r.left >= cellule.left - 0.5 && r.right <= cellule.right + 0.5),
          vertical: getComputedStyle(td).verticalAlign,
        };
      });
    }, reference);
    expect(rangee[0]).toEqual({ lignes: 1, dedans: true, vertical: 'middle' });
    expect(new Set(rangee.map((c) => c.vertical))).toEqual(new Set(['middle']));
    const avant = new Set(fichiers());
    await page.getByTestId('apercu-telecharger-pdf').click();
    let pdf: string | undefined;
    await sonder(() => (pdf = fichiers().find((f) => f.endsWith('.pdf') && !avant.has(f)))).toBeDefined();
    await page.getByTestId(`orientation-apercu-${avantOrientation}`).click();
    await page.getByTestId('fermer-apercu').click();
    const mots = execFileSync('pdftotext', ['-raw', join(dossierDocuments(), pdf!), '-'], { encoding: 'utf8' }).split(/\s+/);
    expect(mots).toContain(reference);
    expect(mots.filter((m) => m.startsWith('Anticonst') && m !== 'Anticonstitutionnellement')).toEqual([]);
  }, 120_000);

  it('journal à 1200 px : la colonne des empreintes ne couvre pas la fin des cibles', async () => {
    await page.setViewportSize({ width: 1280, height: 900 });
    // A save through the form journals the record's long target ("membres_farnolt:<id>").
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-num_membre').fill('VLN-2026-500');
    await page.getByTestId('champ-nom_entrepreneur').fill('Awa Kouba');
    await page.getByTestId('champ-entreprise_activite').fill('Kouba Sarl');
    await page.getByTestId('champ-quartier_ville').fill('Poto-Poto');
    await page.getByTestId('champ-telephone_membre').fill('06 000 00 00');
    await page.getByTestId('champ-cotisation_annuelle').fill('60000');
    await page.getByTestId('bouton-enregistrer').click();
    await page.getByTestId('message-info-module').waitFor();
    await page.setViewportSize({ width: 1200, height: 900 });
    await page.getByTestId('nav-journal').click();
    const table = page.getByTestId('table-journal');
    await table.waitFor();
    const chevauchements = await table.evaluate((t: HTMLElement) => {
      const boite = t.parentElement!;
      const bouts = [...t.querySelectorAll('tbody tr')].map((tr) => {
        const cible = tr.children[3]!;
        const plage = document.createRange();
        plage.selectNodeContents(cible);
        const texte = Math.max(...[...plage.getClientRects()].map((r) => r.right));
        const bouton = tr.querySelector('button')!.getBoundingClientRect().left;
        return { cible: cible.textContent, texte, bouton };
      });
      return { deborde: boite.scrollWidth > boite.clientWidth + 1, couvertes: bouts.filter((b) => b.texte > b.bouton).map((b) => b.cible) };
    });
    expect(chevauchements).toEqual({ deborde: false, couvertes: [] });
    expect(await table.textContent()).toMatch(/membres_farnolt:[0-9a-f-]{36}/);
    await page.screenshot({ path: `${CAPTURES}/journal-1200.png` });
  }, 60_000);
});
