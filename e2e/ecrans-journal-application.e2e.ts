// The journal, training and about screens in the real application: the built front end served by
// the native harness, the desktop bridge forwarding to its real commands (USERPROFILE in a temporary
// folder), records seeded in the page's IndexedDB, screens reached through the frame. Saved PDFs are
// read back with poppler.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { A4_PAYSAGE, infoPdf, textePdfSurUneLigne } from './outils/poppler';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

const BASE = 'zorvel_com_zorvel_farnolt';
const CAPTURES = 'e2e/captures';

let harnais: Harnais;
let nav: Navigateur;
let page: Page;
let maison: string;

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-ecrans-application-'));
  [harnais, nav] = await Promise.all([
    demarrerHarnais({ env: { USERPROFILE: maison, LOCALAPPDATA: maison } }),
    ouvrirChromium({ largeur: 1280, hauteur: 800 }),
  ]);
  await nav.contexte.grantPermissions(['clipboard-read', 'clipboard-write']);
  mkdirSync(CAPTURES, { recursive: true });
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

/** A page of its own for each test, with the bridge; storage and database emptied. */
beforeEach(async () => {
  await nav.page.close().catch(() => undefined);
  page = await nav.contexte.newPage();
  nav.page = page;
  await installerPontBureau(page, harnais.url);
  // A file of the same origin that runs no script: nothing holds the database open there.
  await page.goto(`${harnais.url}/favicon.svg`);
  await page.evaluate(async (nom) => {
    localStorage.clear();
    sessionStorage.clear();
    await new Promise((fin) => {
      const r = indexedDB.deleteDatabase(nom);
      r.onsuccess = r.onerror = r.onblocked = fin;
    });
  }, BASE);
});


type Lignes = Record<string, Record<string, unknown>[]>;

/** Puts rows into the application's database (created by a first start), then starts again as `uid`. */
async function semer(lignes: Lignes, uid: string) {
  await page.goto(`${harnais.url}/`);
  await page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  await ecrireLignes(lignes);
  await page.evaluate((id) => sessionStorage.setItem('zorvel-session-uid', id), uid);
  await page.reload();
  await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
}

/**
 * Writes rows into the database as someone with the device's storage could, then reads a table
 * back (none: nothing to read).
 */
async function surBase(lignes: Lignes, table?: string): Promise<Record<string, unknown>[]> {
  return page.evaluate(
    async ({ nom, lignes, table }) => {
      const base = await new Promise<IDBDatabase>((ok, ko) => {
        const r = indexedDB.open(nom);
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      const attendre = <T,>(r: IDBRequest<T> | IDBTransaction) =>
        new Promise<T | undefined>((ok, ko) => {
          if (r instanceof IDBTransaction) [r.oncomplete, r.onerror] = [() => ok(undefined), () => ko(r.error)];
          else [r.onsuccess, r.onerror] = [() => ok(r.result), () => ko(r.error)];
        });
      try {
        if (Object.keys(lignes).length > 0) {
          const t = base.transaction(Object.keys(lignes), 'readwrite');
          for (const [nomTable, rows] of Object.entries(lignes)) for (const row of rows) t.objectStore(nomTable).put(row);
          await attendre(t);
        }
        if (!table) return [];
        return ((await attendre(base.transaction(table).objectStore(table).getAll())) ?? []) as Record<string, unknown>[];
      } finally {
        base.close();
      }
    },
    { nom: BASE, lignes, table },
  );
}
const ecrireLignes = async (lignes: Lignes) => void (await surBase(lignes));
const lireTable = (table: string) => surBase({}, table);

const compte = (identifiant: string, role: string, nomComplet: string) => ({
  id: `id-${identifiant}`,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: nomComplet,
  role,
  sel_hex: '00'.repeat(16),
  pin_hash_hex: '00'.repeat(32),
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
});
const CHEF = compte('chef', 'proprietaire', 'Adèle Nkounkou');
const AWA = compte('awa', 'operateur', 'Awa Kouba');

/**
 * A journal of `n` entries as the application stores them: each hashes the "|"-joined chain fields,
 * the first one linking to 64 zeros. Built here, independently of the application's own code, so
 * that the verification is checked against the stored format itself.
 */
function journalChaine(n: number) {
  const debut = Date.parse('2026-03-02T07:30:00.000Z');
  let precedent = '0'.repeat(64);
  return Array.from({ length: n }, (_, i) => {
    const e = {
      id: `entree-${String(i).padStart(3, '0')}`,
      horodatage: new Date(debut + i * 61_000).toISOString(),
      utilisateur: 'chef',
      action: i === 0 ? 'INITIALISATION' : 'MODIFICATION',
      cible: i === 0 ? 'appareil_maitre' : `membres_farnolt:${i}`,
      details: i === 0 ? 'Club des Entrepreneurs' : `version=${i}`,
      hash_precedent: precedent,
      hash_courant: '',
    };
    e.hash_courant = createHash('sha256')
      .update([e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|'))
      .digest('hex');
    precedent = e.hash_courant;
    return e;
  });
}

/** Saves the document shown in the viewer and waits for its file under the test USERPROFILE. */
async function enregistrer(nomFichier: string): Promise<string> {
  const chemin = join(maison, 'Documents', 'ZORVEL Farnolt Pro', nomFichier);
  rmSync(chemin, { force: true });
  await page.getByTestId('apercu-telecharger-pdf').click();
  await expect.poll(() => existsSync(chemin), { timeout: 30_000 }).toBe(true);
  return chemin;
}

const resultat = () => page.getByTestId('resultat-journal').textContent();
const lignesJournal = () => page.getByTestId('ecran-journal').locator('tbody tr');

describe('journal', () => {
  it('INITIALISATION and 84 entries: 80 rows newest first, 85 verified, the result kept while the application runs, a changed target at index 3, the landscape report', async () => {
    const entrees = journalChaine(85);
    await semer({ comptes: [CHEF], journal: entrees }, CHEF.id);
    await page.getByTestId('nav-journal').click();
    await expect.poll(() => lignesJournal().count()).toBe(80);
    const cellules = (i: number) => lignesJournal().nth(i).locator('td').allTextContents();
    expect((await cellules(0)).slice(0, 4)).toEqual([entrees[84].horodatage.replace('T', ' ').slice(0, 19), 'chef', 'MODIFICATION', 'membres_farnolt:84']);
    expect((await cellules(79))[3]).toBe('membres_farnolt:5');

    await page.getByTestId('btn-verifier-journal').click();
    await expect.poll(resultat).toBe('Chaîne SHA-256 intacte (85 entrées).');

    // The full hash reaches the system clipboard; the row says so.
    const bouton = page.getByTestId('btn-copier-hash-journal').nth(1);
    const hash = (await bouton.getAttribute('title'))!.replace("Copier l'empreinte intégrale : ", '');
    expect(hash).toMatch(/^[0-9a-f]{64}$/);
    expect(await bouton.locator('code').textContent()).toBe(hash.slice(0, 10));
    await bouton.click();
    await expect.poll(() => bouton.textContent()).toBe(`${hash.slice(0, 10)}Copié`);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(hash);

    // Leaving the screen and coming back keeps the verification; a restart forgets it.
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('nav-journal').click();
    expect(await resultat()).toBe('Chaîne SHA-256 intacte (85 entrées).');

    // Someone edits the fourth-oldest entry's target in the database; the screen reads it again.
    await ecrireLignes({ journal: [{ ...entrees[3], cible: 'membres_farnolt:999' }] });
    await page.reload();
    await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
    await page.getByTestId('nav-journal').click();
    await expect.poll(() => lignesJournal().count()).toBe(80);
    expect(await page.getByTestId('resultat-journal').count()).toBe(0);
    await page.getByTestId('btn-verifier-journal').click();
    await expect.poll(resultat).toBe("Anomalie détectée à l'index 3.");

    await page.getByTestId('btn-pdf-journal').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    const chemin = await enregistrer('Journal-Audit-SHA256-vln-landscape.pdf');
    expect(infoPdf(chemin)).toMatch(A4_PAYSAGE);
    const texte = textePdfSurUneLigne(chemin);
    expect(texte).toContain("JOURNAL D'AUDIT CHAÎNÉ SHA-256");
    expect(texte).toContain("Anomalie détectée à l'index 3.");
    expect(texte).toContain('AUD-VLN');
    expect(texte).toContain('membres_farnolt:84');
    expect(texte).not.toContain('membres_farnolt:4 ');
  });

  it('an empty journal: the document buttons disabled, verification of 0 entries', async () => {
    await semer({ comptes: [CHEF] }, CHEF.id);
    await page.getByTestId('nav-journal').click();
    await page.getByTestId('ecran-journal').waitFor();
    expect(await page.getByTestId('btn-pdf-journal').isDisabled()).toBe(true);
    expect(await page.getByTestId('btn-imprimer-journal').isDisabled()).toBe(true);
    await page.getByTestId('btn-verifier-journal').click();
    await expect.poll(resultat).toBe('Chaîne SHA-256 intacte (0 entrées).');
  });
});

describe('formation', () => {
  const BONNES = [0, 1, 1, 0, 1];

  /** Answers the open quiz: the first `justes` questions right, the next ones wrong, `total` in all. */
  async function repondre(justes: number, total = 5) {
    const groupes = page.getByTestId('quiz-formation').locator('fieldset');
    for (let i = 0; i < total; i++) await groupes.nth(i).getByRole('radio').nth(i < justes ? BONNES[i] : (BONNES[i] + 1) % 3).check();
  }
  async function passer(moduleId: string, justes: number) {
    await page.getByTestId(`evaluer-${moduleId}`).click();
    await repondre(justes);
    await page.getByTestId('soumettre-quiz-formation').click();
    await page.getByTestId('quiz-formation').waitFor({ state: 'detached' });
  }
  const message = () => page.getByTestId('message-formation').locator('span').textContent();
  const ligneModule2 = async () => (await lireTable('formation')).find((l) => l.id === 'Adèle Nkounkou::module2');
  const aujourdhui = () => page.evaluate(() => {
    const d = new Date();
    return `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;
  });

  it('module2: four answers, then 12, 16 and 8; the certificate PDF; another full name sees none of it', async () => {
    await semer({ comptes: [CHEF, AWA] }, CHEF.id);
    await page.getByTestId('nav-formation').click();
    expect(await page.getByTestId('ecran-formation').locator('p').first().textContent()).toBe(
      'Apprenant : Adèle Nkounkou · Progression : 0 module(s) réussi(s) sur 5 (seuil de réussite : 14/20).',
    );

    await page.getByTestId('evaluer-module2').click();
    await repondre(3, 4);
    await page.getByTestId('soumettre-quiz-formation').click();
    await expect.poll(message).toBe("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
    expect(await page.getByTestId('quiz-formation').locator('input:checked').count()).toBe(4);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: join(CAPTURES, 'application-formation-quiz-390-clair.png'), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByTestId('quiz-formation').locator('fieldset').nth(4).getByRole('radio').nth(0).check();
    await page.getByTestId('soumettre-quiz-formation').click();
    await page.getByTestId('quiz-formation').waitFor({ state: 'detached' });
    expect(await message()).toBe('Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.');
    expect(await page.getByTestId('badge-formation-module2').textContent()).toBe('À reprendre');
    expect(await page.getByTestId('certificat-module2').count()).toBe(0);
    const apresEchec = await ligneModule2();
    expect(apresEchec).toMatchObject({ apprenant_id: 'Adèle Nkounkou', module_id: 'module2', etat: 'en_cours', note: 12 });
    expect(apresEchec?.reference).toMatch(/^CERT-VLN-MODULE2-\d{4}$/);
    expect(apresEchec).not.toHaveProperty('date_reussite');
    expect(apresEchec).not.toHaveProperty('date_delivrance');

    await passer('module2', 4);
    expect(await message()).toBe(
      'Évaluation réussie pour « Opportunités & Recommandations » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !',
    );
    const jour = await aujourdhui();
    const reussie = { etat: 'reussi', note: 16, reference: apresEchec?.reference, date_reussite: jour, date_delivrance: jour };
    expect(await ligneModule2()).toMatchObject(reussie);

    await passer('module2', 2);
    expect(await message()).toBe('Note obtenue : 8/20 (2/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.');
    expect(await page.getByTestId('note-formation-module2').textContent()).toBe('16/20');
    expect(await page.getByTestId('badge-formation-module2').textContent()).toBe('Réussi');
    expect(await ligneModule2()).toMatchObject(reussie);

    await page.getByTestId('certificat-module2').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    const certificat = textePdfSurUneLigne(await enregistrer(`Certificat-ZORVEL-${String(reussie.reference)}.pdf`));
    expect(certificat).toContain('avec la note vérifiée de 16/20 (seuil requis : 14/20).');
    expect(certificat).toContain('Adèle Nkounkou');
    await page.getByTestId('fermer-apercu').click();

    await page.getByTestId('sujet-pdf-module2').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    expect(textePdfSurUneLigne(await enregistrer('sujet-module2-vln.pdf')).toLowerCase()).toContain("consignes de l'évaluation (/20)");
    await page.getByTestId('fermer-apercu').click();

    // Another account, another full name: nothing of Adèle's shows.
    await page.evaluate((id) => sessionStorage.setItem('zorvel-session-uid', id), AWA.id);
    await page.reload();
    await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
    await page.getByTestId('nav-formation').click();
    await expect.poll(() => page.getByTestId('badge-formation-module2').textContent()).toBe('À commencer');
    expect(await page.getByTestId('note-formation-module2').textContent()).toBe('À évaluer');
    expect(await page.getByTestId('ecran-formation').locator('p').first().textContent()).toContain('Apprenant : Awa Kouba · Progression : 0 module(s)');
  });

  it('all five passed: the diploma card, a new DIPL- reference at each opening, none stored', async () => {
    const reussi = (id: string) => ({
      id: `Adèle Nkounkou::${id}`,
      apprenant_id: 'Adèle Nkounkou',
      module_id: id,
      etat: 'reussi',
      note: 16,
      date_reussite: '01/03/2026',
      date_delivrance: '01/03/2026',
      reference: `CERT-VLN-${id.toUpperCase()}-0001`,
    });
    const modules = ['module1', 'module2', 'module3', 'module4'];
    await semer({ comptes: [CHEF], formation: modules.map(reussi) }, CHEF.id);
    await page.getByTestId('nav-formation').click();
    await expect.poll(() => page.getByTestId('badge-formation-module4').textContent()).toBe('Réussi');
    expect(await page.getByTestId('ouvrir-diplome-officiel').count()).toBe(0);

    await ecrireLignes({ formation: [reussi('module5')] });
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('nav-formation').click();
    await page.getByTestId('carte-diplome').screenshot({ path: join(CAPTURES, 'application-formation-diplome-1280-clair.png') });
    const references: string[] = [];
    for (let i = 0; i < 2; i++) {
      await page.getByTestId('ouvrir-diplome-officiel').click();
      await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
      expect(await page.locator('.zorvel-doc-a4-sheet h4').textContent()).toBe('DIPLÔME OFFICIEL ZORVEL DE FIN DE FORMATION');
      references.push((await page.getByTestId('doc-a4-header-3col').textContent())!.match(/DIPL-VLN-\d{4}/)![0]);
      await page.getByTestId('fermer-apercu').click();
      await page.waitForTimeout(3);
    }
    expect(references[0]).not.toBe(references[1]);
    const stockees = (await lireTable('formation')).map((l) => String(l.reference));
    expect(stockees).toHaveLength(5);
    expect(stockees.filter((r) => r.startsWith('DIPL'))).toEqual([]);
  });
});

describe('captures', () => {
  it('journal, formation, aide and à propos in the frame at 390 × 844 and 1280 × 800, light and dark; nothing overflows', async () => {
    const journal = journalChaine(13);
    await semer(
      {
        comptes: [CHEF],
        journal,
        formation: [
          { id: 'Adèle Nkounkou::module2', apprenant_id: 'Adèle Nkounkou', module_id: 'module2', etat: 'reussi', note: 16, date_reussite: '01/03/2026', date_delivrance: '01/03/2026', reference: 'CERT-VLN-MODULE2-0001' },
          { id: 'Adèle Nkounkou::module3', apprenant_id: 'Adèle Nkounkou', module_id: 'module3', etat: 'en_cours', note: 8, reference: 'CERT-VLN-MODULE3-0002' },
        ],
      },
      CHEF.id,
    );
    for (const ecran of ['journal', 'formation', 'aide', 'apropos']) {
      for (const [largeur, hauteur] of [[1280, 800], [390, 844]] as const) {
        // Screens are reached from the desktop sidebar, then the window narrows to a phone's.
        await page.setViewportSize({ width: 1280, height: 800 });
        await page.getByTestId(`nav-${ecran}`).click();
        await page.getByTestId(`ecran-${ecran}`).waitFor();
        await page.setViewportSize({ width: largeur, height: hauteur });
        if (ecran === 'journal') {
          await expect.poll(() => lignesJournal().count()).toBe(13);
          await page.getByTestId('btn-verifier-journal').click();
          await page.getByTestId('resultat-journal').waitFor();
          const titre = page.locator('h2[data-single-line="1"]');
          await expect.poll(() => titre.evaluate((h) => getComputedStyle(h).fontSize)).toBe(largeur === 390 ? '18px' : '22px');
        }
        if (ecran === 'formation') await expect.poll(() => page.getByTestId('badge-formation-module2').textContent()).toBe('Réussi');
        for (const theme of ['clair', 'sombre']) {
          await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
          await page.evaluate(() => new Promise((fin) => requestAnimationFrame(() => requestAnimationFrame(fin))));
          await page.screenshot({ path: join(CAPTURES, `application-${ecran}-${largeur}-${theme}.png`), fullPage: true });
          const debord = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
          expect(debord, `${ecran} ${largeur} ${theme}`).toBeLessThanOrEqual(0);
        }
        // Every button of the screen, outside the tables, is inside the window and has a name.
        const fautifs = await page.getByTestId(`ecran-${ecran}`).evaluate((s) =>
          [...s.querySelectorAll('button')]
            .filter((b) => {
              const r = b.getBoundingClientRect();
              const dehors = !b.closest('.zorvel-table-wrap') && (r.left < 0 || r.right > innerWidth + 0.5);
              return dehors || ((b.textContent ?? '').trim() === '' && !b.getAttribute('aria-label'));
            })
            .map((b) => b.textContent),
        );
        expect(fautifs, `${ecran} ${largeur}`).toEqual([]);
      }
    }
    // The maker's card stays white in the dark theme; the portal is the maker's host.
    expect(await page.getByTestId('carte-editeur').evaluate((c) => [getComputedStyle(c).backgroundColor, getComputedStyle(c).color])).toEqual([
      'rgb(255, 255, 255)',
      'rgb(17, 19, 24)',
    ]);
    expect(await page.getByTestId('portail-editeur').textContent()).toMatch(/^https:\/\/www\.[a-z0-9.-]+$/);
    expect(await page.getByTestId('btn-apropos-mises-a-jour').count()).toBe(1);
  });
});
