// The journal, training, help and about screens in Chromium, on a test page that wires them as the
// root does; files go through the real save command (the native harness, USERPROFILE in a
// temporary folder) and are read back with poppler.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let harnais: Harnais;
let nav: Navigateur;
let maison: string;
const CAPTURES = 'e2e/captures';

const dossierDocuments = () => join(maison, 'Documents', 'ZORVEL Farnolt Pro');

beforeAll(async () => {
  maison = mkdtempSync(join(tmpdir(), 'zorvel-ecrans-journal-'));
  [serveur, harnais, nav] = await Promise.all([
    demarrerViteDev(),
    demarrerHarnais({ env: { USERPROFILE: maison } }),
    ouvrirChromium({ largeur: 1280, hauteur: 800 }),
  ]);
  await nav.contexte.grantPermissions(['clipboard-read', 'clipboard-write']);
  mkdirSync(CAPTURES, { recursive: true });
}, 60_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await serveur?.fermer();
  if (maison) rmSync(maison, { recursive: true, force: true });
});

function outil(programme: string, args: string[]): string {
  const r = spawnSync(programme, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${programme} ${args.join(' ')} : ${r.stderr}`);
  return r.stdout;
}

/** A new page with the desktop bridge, on the test page with the given query. */
async function ouvrir(requete: string, page?: Page): Promise<Page> {
  const p = page ?? (await nav.contexte.newPage());
  if (!page) await installerPontBureau(p, harnais.url);
  await p.goto(`${serveur.url}/e2e/pages/ecrans-journal.html?${requete}`);
  await p.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
  return p;
}

/** Saves the document shown in the viewer and waits for its file. */
async function enregistrerDepuisVisualiseur(page: Page, nomFichier: string): Promise<string> {
  const chemin = join(dossierDocuments(), nomFichier);
  rmSync(chemin, { force: true });
  await page.getByTestId('apercu-telecharger-pdf').click();
  await expect.poll(() => existsSync(chemin), { timeout: 30_000 }).toBe(true);
  await expect.poll(() => page.locator('.zorvel-doc-v-status').textContent()).toBe(`Fichier enregistré dans : ${chemin}`);
  return chemin;
}

const texteSurUneLigne = (chemin: string) => outil('pdftotext', [chemin, '-']).replace(/\s+/g, ' ');

/** Empties the database of the test origin before each test. */
beforeEach(async () => {
  const p = await ouvrir('ecran=apropos');
  await p.evaluate(() => Promise.all(window.magasin.baseLocale.tables.map((t) => t.clear())));
  await p.close();
});

describe('journal', () => {
  it('84 entries after INITIALISATION: 80 rows newest first, an intact chain of 85, then a tampered target at index 3', async () => {
    let page = await ouvrir('ecran=apropos');
    await page.evaluate(async () => {
      const m = window.magasin;
      await m.journaliser('chef', 'INITIALISATION', 'appareil_maitre', 'Club des Entrepreneurs');
      for (let i = 1; i <= 84; i++) await m.journaliser('chef', 'MODIFICATION', `membres_farnolt:${i}`, `version=${i}`);
    });
    page = await ouvrir('ecran=journal', page);
    const lignes = page.locator('[data-testid="table-journal"] tbody tr');
    await expect.poll(() => lignes.count()).toBe(80);
    expect(await lignes.nth(0).locator('td').nth(3).textContent()).toBe('membres_farnolt:84');
    expect(await lignes.nth(79).locator('td').nth(3).textContent()).toBe('membres_farnolt:5');

    await page.getByTestId('btn-verifier-journal').click();
    await expect.poll(() => page.getByTestId('resultat-journal').textContent()).toBe('Chaîne SHA-256 intacte (85 entrées).');

    // The full hash reaches the system clipboard; the row says so.
    const bouton = page.getByTestId('btn-copier-hash-journal').first();
    const titre = (await bouton.getAttribute('title'))!;
    await bouton.click();
    await expect.poll(() => bouton.textContent()).toMatch(/Copié$/);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(titre.replace("Copier l'empreinte intégrale : ", ''));

    // Someone edits the fourth-oldest entry's target in the database.
    await page.evaluate(async () => {
      const j = window.magasin.baseLocale.journal;
      const quatrieme = (await j.orderBy('horodatage').offset(3).first())!;
      await j.update(quatrieme.id, { cible: 'membres_farnolt:999' });
    });
    page = await ouvrir('ecran=journal', page);
    await expect.poll(() => lignes.count()).toBe(80);
    await page.getByTestId('btn-verifier-journal').click();
    await expect.poll(() => page.getByTestId('resultat-journal').textContent()).toBe("Anomalie détectée à l'index 3.");

    await page.getByTestId('btn-pdf-journal').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    expect(await page.getByTestId('orientation-apercu-landscape').getAttribute('class')).toContain('primaire');
    const chemin = await enregistrerDepuisVisualiseur(page, 'Journal-Audit-SHA256-vln-landscape.pdf');
    expect(outil('pdfinfo', [chemin])).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    const texte = texteSurUneLigne(chemin);
    // Titles print in capitals.
    expect(texte).toContain("JOURNAL D'AUDIT CHAÎNÉ SHA-256");
    expect(texte).toContain("Anomalie détectée à l'index 3.");
    expect(texte).toContain('AUD-VLN');
    await page.close();
  });
});

describe('formation', () => {
  /** Opens the module's quiz and answers: the first `justes` right, the others wrong. */
  async function passerQuiz(page: Page, moduleId: string, justes: number) {
    await page.getByTestId(`evaluer-${moduleId}`).click();
    const groupes = page.getByTestId('quiz-formation').locator('fieldset');
    const bonnes = [0, 1, 1, 0, 1];
    for (let i = 0; i < 5; i++) {
      await groupes.nth(i).getByRole('radio').nth(i < justes ? bonnes[i] : (bonnes[i] + 1) % 3).check();
    }
    await page.getByTestId('soumettre-quiz-formation').click();
    await page.getByTestId('quiz-formation').waitFor({ state: 'detached' });
  }

  it('module2 passed with 16: the certificate PDF states the mark and the threshold; the test sheet has its own name', async () => {
    const page = await ouvrir('ecran=formation&apprenant=Adèle Nkounkou');
    await passerQuiz(page, 'module2', 4);
    await expect.poll(() => page.getByTestId('badge-formation-module2').textContent()).toBe('Réussi');

    await page.getByTestId('certificat-module2').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    expect(await page.locator('.zorvel-doc-a4-sheet h4').textContent()).toBe('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    const reference = await page.evaluate(async () => (await window.magasin.baseLocale.formation.get('Adèle Nkounkou::module2'))!.reference as string);
    expect(reference).toMatch(/^CERT-VLN-MODULE2-\d{4}$/);
    const chemin = await enregistrerDepuisVisualiseur(page, `Certificat-ZORVEL-${reference}.pdf`);
    const texte = texteSurUneLigne(chemin);
    expect(texte).toContain('avec la note vérifiée de 16/20 (seuil requis : 14/20).');
    expect(texte).toContain('Adèle Nkounkou');
    await page.getByTestId('fermer-apercu').click();

    await page.getByTestId('corrige-pdf-module2').click();
    await page.getByTestId('orientation-apercu-landscape').click();
    const corrige = await enregistrerDepuisVisualiseur(page, 'corrige-module2-vln.pdf');
    expect(outil('pdfinfo', [corrige])).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    expect(texteSurUneLigne(corrige)).toContain('Note validée : 16/20 (seuil officiel : 14/20 — 4 points par bonne réponse).');
    await page.close();
  });

  it('all five passed: the diploma, a new DIPL- reference at each opening, none stored', async () => {
    let page = await ouvrir('ecran=apropos');
    await page.evaluate(async () => {
      const b = window.magasin.baseLocale;
      for (const id of ['module1', 'module2', 'module3', 'module4', 'module5']) {
        await b.formation.put({ id: `Awa Kouba::${id}`, apprenant_id: 'Awa Kouba', module_id: id, etat: 'reussi', note: 16, date_reussite: '01/03/2026', date_delivrance: '01/03/2026', reference: `CERT-VLN-${id.toUpperCase()}-0001` });
      }
    });
    page = await ouvrir('ecran=formation', page);
    const references: string[] = [];
    for (let i = 0; i < 2; i++) {
      await page.getByTestId('ouvrir-diplome-officiel').click();
      await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
      expect(await page.locator('.zorvel-doc-a4-sheet h4').textContent()).toBe('DIPLÔME OFFICIEL ZORVEL DE FIN DE FORMATION');
      references.push((await page.getByTestId('doc-a4-header-3col').textContent())!.match(/DIPL-VLN-\d{4}/)![0]);
      await page.getByTestId('fermer-apercu').click();
      await page.waitForTimeout(5);
    }
    expect(references[0]).not.toBe(references[1]);
    const stockees = await page.evaluate(async () => (await window.magasin.baseLocale.formation.toArray()).map((l) => l.reference));
    expect(stockees.some((r) => String(r).startsWith('DIPL'))).toBe(false);
    expect(stockees).toHaveLength(5);
    await page.close();
  });
});

describe('aide et à propos', () => {
  it('the guide PDF: the eight section titles in order, the same file name in landscape', async () => {
    const page = await ouvrir('ecran=aide');
    await page.getByTestId('btn-pdf-aide').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    await page.getByTestId('orientation-apercu-landscape').click();
    const chemin = await enregistrerDepuisVisualiseur(page, 'Guide-Aide-vln.pdf');
    const texte = texteSurUneLigne(chemin);
    const titres = [
      '1. Travail 100 % hors ligne et données sur votre appareil',
      '2. Mises à jour ponctuelles sans perte de données',
      '3. Sauvegardes chiffrées et verrouillage par code PIN',
      'Module : Membres, Entreprises & Adhésions (Entrepreneur membre)',
      "Module : Opportunités & Recommandations (Opportunité d'affaires)",
      'Module : Conseils, Mentorat & Entraide (Séance de conseil ou mentorat)',
      'Module : Rencontres, Clubs & Événements (Rencontre du réseau)',
      'Module : Cotisations & Caisse de Solidarité (Opération de solidarité)',
    ];
    const positions = titres.map((t) => texte.indexOf(t));
    expect(positions.every((p) => p >= 0), JSON.stringify(positions)).toBe(true);
    expect([...positions].sort((a, b) => a - b)).toEqual(positions);
    expect(outil('pdfinfo', [chemin])).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    await page.close();
  });

  it('a module without required fields or documents: its first four labels, "Document A4" on screen, "Pièce A4" in the guide', async () => {
    const page = await ouvrir('ecran=aide&module-nu=1');
    await page.getByTestId('sujet-aide-module1').click();
    const pageModule = page.getByTestId('aide-module-module1');
    expect(await pageModule.textContent()).toContain('Document associé : Document A4.');
    expect(await pageModule.locator('li').nth(1).textContent()).toBe('Renseignez les champs obligatoires : Titre, Auteur, Lieu, Date.');
    await page.getByTestId('btn-pdf-aide').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor({ timeout: 30_000 });
    const texte = texteSurUneLigne(await enregistrerDepuisVisualiseur(page, 'Guide-Aide-vln.pdf'));
    expect(texte).toContain('Module : Carnet libre (Entrepreneur membre) Document officiel associé : Pièce A4.');
    await page.close();
  });

  it('a collaborator’s device: no way to the updates screen from help or about', async () => {
    const page = await ouvrir('ecran=aide&secondaire=1');
    expect(await page.getByText('Ouvrir Mises à jour & Nouveautés').count()).toBe(0);
    await ouvrir('ecran=apropos&secondaire=1', page);
    expect(await page.getByTestId('ecran-apropos').isVisible()).toBe(true);
    expect(await page.getByTestId('btn-apropos-mises-a-jour').count()).toBe(0);
    await ouvrir('ecran=apropos', page);
    expect(await page.getByTestId('btn-apropos-mises-a-jour').count()).toBe(1);
    await page.close();
  });
});

describe('captures', () => {
  it('journal, formation, aide and à propos at 390 × 844 and 1280 × 800, light and dark; nothing overflows', async () => {
    const page = await ouvrir('ecran=apropos');
    await page.evaluate(async () => {
      const m = window.magasin;
      await m.journaliser('chef', 'INITIALISATION', 'appareil_maitre', 'Club des Entrepreneurs');
      for (let i = 1; i <= 12; i++) await m.journaliser('chef', 'CREATION', `membres_farnolt:VLN-2026-${String(i).padStart(3, '0')}`, 'version=1');
      await m.baseLocale.formation.put({ id: 'Awa Kouba::module2', apprenant_id: 'Awa Kouba', module_id: 'module2', etat: 'reussi', note: 16, date_reussite: '01/03/2026', date_delivrance: '01/03/2026', reference: 'CERT-VLN-MODULE2-0001' });
      await m.baseLocale.formation.put({ id: 'Awa Kouba::module3', apprenant_id: 'Awa Kouba', module_id: 'module3', etat: 'en_cours', note: 8, reference: 'CERT-VLN-MODULE3-0002' });
    });
    try {
      for (const [largeur, hauteur] of [[390, 844], [1280, 800]] as const) {
        await page.setViewportSize({ width: largeur, height: hauteur });
        for (const ecran of ['journal', 'formation', 'aide', 'apropos']) {
          await ouvrir(`ecran=${ecran}`, page);
          await page.getByTestId(`ecran-${ecran}`).waitFor();
          if (ecran === 'journal') {
            await expect.poll(() => page.locator('[data-testid="table-journal"] tbody tr').count()).toBe(13);
            await page.getByTestId('btn-verifier-journal').click();
            await page.getByTestId('resultat-journal').waitFor();
          }
          if (ecran === 'formation') await expect.poll(() => page.getByTestId('badge-formation-module2').textContent()).toBe('Réussi');
          for (const theme of ['clair', 'sombre']) {
            await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
            await page.waitForTimeout(100);
            await page.screenshot({ path: join(CAPTURES, `ecran-${ecran}-${largeur}-${theme}.png`), fullPage: true });
            const debord = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
            expect(debord, `${ecran} ${largeur} ${theme}`).toBeLessThanOrEqual(0);
          }
          // Every button outside the tables is inside the window's width, and every button has a name.
          const fautifs = await page.evaluate(() =>
            [...document.querySelectorAll('main button')]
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
      // The journal title stays on one line: 18 px on a phone, 22 elsewhere.
      await page.setViewportSize({ width: 390, height: 844 });
      await ouvrir('ecran=journal', page);
      expect(await page.locator('h2[data-single-line="1"]').evaluate((h) => getComputedStyle(h).fontSize)).toBe('18px');
      // The maker's card stays white in the dark theme.
      await ouvrir('ecran=apropos&theme=sombre', page);
      expect(await page.getByTestId('carte-editeur').evaluate((c) => [getComputedStyle(c).backgroundColor, getComputedStyle(c).color])).toEqual([
        'rgb(255, 255, 255)',
        'rgb(17, 19, 24)',
      ]);
    } finally {
      await page.close();
    }
  });
});
