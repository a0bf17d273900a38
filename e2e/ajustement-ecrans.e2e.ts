// Every screen fits its window, in the built application (the harness's front end in Chromium, the
// owner signed in): the record tables at desktop and phone widths with a 2,000-character value, the
// sticky header and side bar, the lock screen, the journal and the A4 viewer on a phone, form fields
// from 640 to 767 px, amounts kept whole in PDFs and previews, the splash before any script. Sizes
// and positions are read from the page; screenshots are kept in e2e/captures for the eye.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { formaterMontant } from '../web/forms/monnaie';
import { modulesMetier } from '../web/modules/definitions';
import { ecrireLignes } from './outils/base-brute';
import { creerProprietaireAwa } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let dossier: string;
let harnais: Harnais;
let nav: Navigateur;
let page: Page;

const LONG = `Entreprise${'x'.repeat(1990)}`;
/** The text column of each module that gets the 2,000-character value. */
const CHAMP_LONG: Record<string, string> = {
  module1: 'nom_entrepreneur',
  module2: 'intitule_affaire',
  module3: 'thematique_conseil',
  module4: 'titre_rencontre',
  module5: 'membre_concerne',
};

const fiche = (id: string, valeurs: Record<string, unknown>) => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: 1,
  cree_le: '2026-12-01T08:00:00.000Z',
  modifie_le: '2026-12-01T08:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  ...valeurs,
});

beforeAll(async () => {
  dossier = await mkdtemp(join(tmpdir(), 'zorvel-ajustement-'));
  await mkdir('e2e/captures', { recursive: true });
  harnais = await demarrerHarnais({ env: { HOME: dossier, USERPROFILE: dossier } });
  nav = await ouvrirChromium({ largeur: 1280, hauteur: 800 });
  page = nav.page;
  await installerPontBureau(page, harnais.url);
  await creerProprietaireAwa(page, harnais.url);
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('kpi-total-fiches').getByText('15', { exact: true }).waitFor({ timeout: 30_000 });
  // One record per module with a 2,000-character text and every amount in the millions.
  for (const m of modulesMetier) {
    const montants = Object.fromEntries(m.champs.filter((c) => c.type === 'montant').map((c) => [c.cle, 125_000_000]));
    await ecrireLignes(page, m.table, [fiche(`long-${m.id}`, { [m.colonnes[0]]: `LONG-${m.id}`, [CHAMP_LONG[m.id]]: LONG, ...montants })]);
  }
}, 120_000);
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
  await rm(dossier, { recursive: true, force: true });
});

const capture = (nom: string) => page.screenshot({ path: `e2e/captures/ajustement-${nom}.png` });

async function taille(largeur: number, hauteur: number) {
  await page.setViewportSize({ width: largeur, height: hauteur });
  // Two frames: the phone watcher and the layout follow the resize.
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
}

async function theme(sombre: boolean) {
  await page.evaluate((s) => document.documentElement.setAttribute('data-theme', s ? 'sombre' : 'clair'), sombre);
}

async function ouvrirModule(id: string) {
  await page.getByTestId(`nav-${id}`).click();
  await page.getByTestId(`liste-${id}`).waitFor();
  await page.getByTestId(`liste-${id}`).getByText(`LONG-${id}`).waitFor();
}

interface MesureTable {
  pageTropLarge: boolean;
  /** Columns (by heading) whose heading or a cell lies outside the visible box, or under the sticky actions column, at both ends of the sideways scroll. */
  jamaisVisibles: string[];
  /** Money columns not wholly visible before any scroll. */
  montantsCaches: string[];
  /** Money cells whose amount wraps onto a second line. */
  montantsCoupes: number;
  /** Height of the tallest row. */
  ligneMax: number;
}

/** Reads where each column of a list lies inside its table's box, scrolled to the start and to the end. */
function mesurerTable(id: string): Promise<MesureTable> {
  return page.evaluate((id) => {
    const boite = document.querySelector<HTMLElement>(`[data-testid="liste-${id}"]`)!;
    const table = boite.querySelector('table')!;
    const lignes = [...table.rows];
    const titres = [...lignes[0].cells];
    const n = titres.length;
    const actions = n - 1;
    // The cell that covers column j of a row: a phone's totals spread over empty columns (colspan).
    const cellule = (l: HTMLTableRowElement, j: number) => {
      let debut = 0;
      for (const c of l.cells) {
        if (j < debut + c.colSpan) return c;
        debut += c.colSpan;
      }
      return undefined;
    };
    const visibles = () => {
      const b = boite.getBoundingClientRect();
      const bordActions = titres[actions].getBoundingClientRect().left;
      return titres.map((_, j) =>
        lignes.every((l) => {
          const c = cellule(l, j);
          if (!c) return true;
          const r = c.getBoundingClientRect();
          const droite = j === actions ? b.right : bordActions;
          return r.left >= b.left - 1 && r.right <= droite + 1;
        }),
      );
    };
    boite.scrollLeft = 0;
    const debut = visibles();
    boite.scrollLeft = boite.scrollWidth;
    const fin = visibles();
    boite.scrollLeft = 0;
    // A money column: a body cell of its own holds an amount (the totals row spreads, so it is left out).
    const corps = lignes.slice(1).filter((l) => !l.classList.contains('zorvel-table-total-row'));
    const estMontant = (j: number) => corps.some((l) => l.cells[j]?.classList.contains('num') && /\d/.test(l.cells[j].textContent ?? '') && / [A-Z]{3,4}$/.test(l.cells[j].textContent ?? ''));
    let montantsCoupes = 0;
    for (const l of lignes.slice(1)) {
      for (let j = 0; j < n; j++) {
        const c = cellule(l, j);
        if (!c || !estMontant(j) || !c.classList.contains('num')) continue;
        const intervalle = document.createRange();
        intervalle.selectNodeContents(c);
        const hauts = new Set([...intervalle.getClientRects()].map((r) => Math.round(r.top)));
        if (hauts.size > 1) montantsCoupes++;
      }
    }
    return {
      pageTropLarge: document.documentElement.scrollWidth > window.innerWidth,
      jamaisVisibles: titres.filter((_, j) => !debut[j] && !fin[j]).map((t) => t.textContent ?? ''),
      montantsCaches: titres.filter((_, j) => estMontant(j) && !debut[j]).map((t) => t.textContent ?? ''),
      montantsCoupes,
      ligneMax: Math.max(...lignes.map((l) => l.getBoundingClientRect().height)),
    };
  }, id);
}

describe('les listes des cinq modules tiennent dans la fenêtre', () => {
  it.each(modulesMetier.map((m) => m.id))('%s : colonnes lisibles, montants sans défilement, valeur longue bornée', async (id) => {
    await taille(1280, 800);
    await ouvrirModule(id);
    for (const [largeur, hauteur] of [
      [1280, 800],
      [1200, 800],
      [390, 844],
    ] as const) {
      await taille(largeur, hauteur);
      await page.getByTestId(`liste-${id}`).getByText(`LONG-${id}`).waitFor();
      const m = await mesurerTable(id);
      const cas = `${id} à ${largeur} px`;
      expect(m.pageTropLarge, cas).toBe(false);
      expect(m.jamaisVisibles, cas).toEqual([]);
      expect(m.montantsCaches, cas).toEqual([]);
      expect(m.montantsCoupes, cas).toBe(0);
      // The 2,000-character value is cut to a few lines in the list.
      expect(m.ligneMax, cas).toBeLessThan(120);
    }
    if (id === 'module5') {
      for (const sombre of [false, true]) {
        await theme(sombre);
        await taille(390, 844);
        await capture(`liste-390-${sombre ? 'sombre' : 'clair'}`);
        await taille(1200, 800);
        await capture(`liste-1200-${sombre ? 'sombre' : 'clair'}`);
      }
      await theme(false);
      await taille(1280, 800);
    }
  });

  it('la fiche garde le texte entier de la valeur longue', async () => {
    await ouvrirModule('module1');
    await page.getByTestId('liste-module1').getByRole('row').filter({ hasText: 'LONG-module1' }).getByRole('button', { name: 'Ouvrir' }).click();
    await expect(page.getByTestId('fiche-module1').textContent()).resolves.toContain(LONG);
    const debord = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
    expect(debord).toBe(false);
    await page.getByTestId('btn-fermer-vue-module').click();
  });
});

describe('l’en-tête et la barre latérale restent en place', () => {
  it('en bas de l’écran de formation, le verrou est dans la fenêtre et la barre latérale va jusqu’en bas', async () => {
    for (const [largeur, hauteur] of [
      [1280, 800],
      [1200, 800],
      [800, 600],
    ] as const) {
      await taille(largeur, hauteur);
      await page.getByTestId('nav-formation').click();
      await page.getByTestId('ecran-formation').waitFor();
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const m = await page.evaluate(() => {
        const verrou = document.querySelector('[data-testid="bouton-verrouiller"]')!.getBoundingClientRect();
        const laterale = document.querySelector('.zorvel-sidebar')!.getBoundingClientRect();
        return { defile: window.scrollY, verrou: [verrou.top, verrou.bottom], laterale: [laterale.top, laterale.bottom], hauteur: window.innerHeight };
      });
      const cas = `${largeur} × ${hauteur}`;
      expect(m.defile, cas).toBeGreaterThan(0);
      expect(m.verrou[0], cas).toBeGreaterThanOrEqual(0);
      expect(m.verrou[1], cas).toBeLessThanOrEqual(m.hauteur);
      expect(m.laterale[1], cas).toBeGreaterThanOrEqual(m.hauteur - 1);
    }
    await capture('formation-bas-1200');
    await taille(1280, 800);
  });
});

describe('le journal sur un téléphone', () => {
  it('chaque entrée se lit en entier, sans colonne collante par-dessus', async () => {
    await page.getByTestId('nav-journal').click();
    await page.getByTestId('table-journal').waitFor();
    await taille(390, 844);
    const m = await page.evaluate(() => {
      const lignes = [...document.querySelectorAll<HTMLTableRowElement>('[data-testid="table-journal"] tbody tr')];
      const fautes: string[] = [];
      for (const l of lignes) {
        const cellules = [...l.cells];
        const rects = cellules.map((c) => c.getBoundingClientRect());
        rects.forEach((r, j) => {
          const nom = cellules[j].dataset.libelle;
          if (r.left < 0 || r.right > window.innerWidth) fautes.push(`${nom} hors de la fenêtre`);
          if (cellules[j].scrollWidth > cellules[j].clientWidth + 1) fautes.push(`${nom} coupé`);
          rects.forEach((s, k) => {
            if (k > j && r.bottom > s.top + 1 && s.bottom > r.top + 1) fautes.push(`${nom} recouvre ${cellules[k].dataset.libelle}`);
          });
        });
      }
      return { lignes: lignes.length, fautes, pageTropLarge: document.documentElement.scrollWidth > window.innerWidth };
    });
    expect(m.lignes).toBeGreaterThan(0);
    expect(m.fautes).toEqual([]);
    expect(m.pageTropLarge).toBe(false);
    await capture('journal-390');
    await taille(1280, 800);
  });
});

describe('le visualiseur A4 sur un téléphone', () => {
  it('les outils tiennent sur une ligne, la feuille prend le reste; les autres outils sous « Options »', async () => {
    await taille(1280, 800);
    await ouvrirModule('module5');
    await taille(390, 844);
    await page.getByTestId('pdf-liste-mobile-module5').click();
    await page.getByTestId('visualiseur-a4-interne').waitFor();
    const barres = () =>
      page.evaluate(() => {
        const h = (t: string) => document.querySelector(`[data-testid="${t}"]`)!.getBoundingClientRect().height;
        const scene = document.querySelector('.zorvel-doc-v-stage')!.getBoundingClientRect();
        const boutons = [...document.querySelectorAll<HTMLElement>('[data-testid="visualiseur-a4-interne"] button')].filter((b) => b.offsetParent !== null);
        const horsEcran = boutons.filter((b) => {
          const r = b.getBoundingClientRect();
          return r.left < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight;
        });
        return { haut: h('barre-doc-superieure'), zoom: h('barre-doc-zoom'), bas: h('barre-doc-inferieure'), scene: scene.height, horsEcran: horsEcran.map((b) => b.textContent) };
      });
    const ferme = await barres();
    for (const b of [ferme.haut, ferme.zoom, ferme.bas]) expect(b).toBeLessThan(62);
    expect(ferme.scene).toBeGreaterThan(844 - 180);
    expect(ferme.horsEcran).toEqual([]);
    await expect(page.getByTestId('doc-zoom-page').isVisible()).resolves.toBe(false);
    await capture('visualiseur-390-clair');

    await page.getByTestId('doc-outils-mobile').click();
    await expect(page.getByTestId('doc-outils-mobile').getAttribute('aria-expanded')).resolves.toBe('true');
    await page.getByTestId('doc-zoom-page').click();
    await expect(page.getByTestId('doc-zoom-page').getAttribute('aria-pressed')).resolves.toBe('true');
    expect((await barres()).horsEcran).toEqual([]);
    await theme(true);
    await capture('visualiseur-390-sombre');
    await theme(false);
    await page.getByTestId('fermer-apercu').click();
    await taille(1280, 800);
  });
});

describe('champs du formulaire entre 640 et 767 px', () => {
  it.each([
    [640, 'pleine'],
    [700, 'pleine'],
    [767, 'pleine'],
    [500, 'paire'],
    [1024, 'ligne'],
  ] as const)('à %i px : %s', async (largeur, attendu) => {
    await taille(1280, 800);
    await ouvrirModule('module1');
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-num_membre').waitFor();
    await taille(largeur, 800);
    const m = await page.evaluate(() => {
      const grille = document.querySelector('.zorvel-form-grid')!.getBoundingClientRect();
      const bloc = (cle: string) => document.querySelector(`[data-testid="champ-${cle}"]`)!.closest('.zorvel-field')!.getBoundingClientRect();
      const a = bloc('num_membre');
      const b = bloc('date_adhesion');
      return { grille: grille.width, a: a.width, memeLigne: Math.abs(a.top - b.top) < 2 };
    });
    if (attendu === 'pleine') {
      expect(m.memeLigne).toBe(false);
      expect(m.a).toBeGreaterThan(m.grille - 2);
    } else {
      expect(m.memeLigne).toBe(true);
    }
    await taille(1280, 800);
    await page.getByTestId('btn-fermer-vue-module').click();
  });
});

/** Saves the document shown in the viewer as PDF and gives the file's path. */
async function enregistrerPdf(): Promise<string> {
  await page.getByTestId('apercu-telecharger-pdf').click();
  // The record screen adds the orientation after the path.
  const statut = page.getByText(/Fichier enregistré dans : .*\.pdf/);
  await statut.waitFor({ timeout: 30_000 });
  const chemin = /Fichier enregistré dans : (.+?\.pdf)/.exec((await statut.textContent()) ?? '')![1];
  await page.getByTestId('fermer-apercu').click();
  return chemin;
}

/** The amounts a PDF holds, each found whole on one line of its text (or the ones that are not). */
function montantsCoupes(chemin: string): { montants: string[]; coupes: string[] } {
  const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' }).replace(/\u00a0/g, ' ');
  const lignes = texte.split('\n');
  const montants = [...texte.replace(/\s+/g, ' ').matchAll(/\d{1,3}(?: \d{3})* FCFA/g)].map((m) => m[0]);
  return { montants, coupes: montants.filter((m) => !lignes.some((l) => l.includes(m))) };
}

/** Words of the preview's headings and amounts that the browser broke over two lines. */
function motsCoupesApercu(): Promise<string[]> {
  return page.evaluate(() => {
    const coupes: string[] = [];
    const feuille = document.querySelector('[data-testid="apercu-feuille-a4"]')!;
    for (const cellule of feuille.querySelectorAll('th, td')) {
      const texte = cellule.textContent ?? '';
      const montant = /\d{1,3}(?: \d{3})* FCFA/.exec(texte);
      const morceaux = cellule.tagName === 'TH' ? texte.split(' ') : montant ? [montant[0]] : [];
      for (const mot of morceaux.filter((m) => m.length > 0)) {
        const noeud = [...cellule.querySelectorAll('*'), cellule].flatMap((e) => [...e.childNodes]).find((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.includes(mot));
        if (!noeud) continue;
        const r = document.createRange();
        const debut = noeud.textContent!.indexOf(mot);
        r.setStart(noeud, debut);
        r.setEnd(noeud, debut + mot.length);
        if (new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size > 1) coupes.push(mot);
      }
    }
    return coupes;
  });
}

describe('les montants restent entiers dans les PDF et les aperçus', () => {
  it('synthèse : ni le PDF ni l’aperçu ne coupent un montant, ni un titre au milieu d’un mot', async () => {
    await taille(1280, 800);
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    await page.getByTestId('apercu-feuille-a4').waitFor();
    await expect(motsCoupesApercu()).resolves.toEqual([]);
    for (const largeur of [390, 700]) {
      await taille(largeur, 844);
      await expect(motsCoupesApercu(), `${largeur} px`).resolves.toEqual([]);
    }
    await taille(1280, 800);
    const { montants, coupes } = montantsCoupes(await enregistrerPdf());
    expect(montants.length).toBeGreaterThan(3);
    expect(coupes).toEqual([]);
  });

  it('une liste de 20 lignes et la fiche vierge : montants entiers, titres entiers', async () => {
    const m5 = modulesMetier.find((m) => m.id === 'module5')!;
    await ecrireLignes(
      page,
      m5.table,
      Array.from({ length: 20 }, (_, i) =>
        fiche(`vingt-${i}`, { num_operation: `OP-${i}`, date_operation: '02/01/2026', membre_concerne: `Membre ${i}`, montant_attendu: 180_000 + i * 1_111_111, montant_verse: 1_250_000 * (i + 1) }),
      ),
    );
    await page.reload();
    await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
    await ouvrirModule('module5');
    await page.getByTestId('apercu-module5').click();
    await page.getByTestId('apercu-feuille-a4').waitFor();
    await expect(motsCoupesApercu()).resolves.toEqual([]);
    const chemin = await enregistrerPdf();
    const { montants, coupes } = montantsCoupes(chemin);
    // The 2,000-character value is whole in the PDF (cut into lines, which the text extraction
    // interleaves with the neighbouring cells), and the rows around it too.
    const texte = execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' });
    expect(texte).toContain('Entreprisexxx');
    expect(texte.match(/x/g)?.length ?? 0).toBeGreaterThanOrEqual(1990);
    expect(montants).toContain(formaterMontant(180_000));
    expect(montants.length).toBeGreaterThanOrEqual(40);
    expect(coupes).toEqual([]);

    await page.getByTestId('fiche-vierge-module5').click();
    await page.getByTestId('apercu-feuille-a4').waitFor();
    await expect(motsCoupesApercu()).resolves.toEqual([]);
    await page.getByTestId('fermer-apercu').click();
  });
});

describe('l’écran de verrouillage tient dans la fenêtre', () => {
  it.each([
    [1200, 800],
    [390, 844],
  ] as const)('%i × %i : tous ses boutons sans défiler', async (largeur, hauteur) => {
    await taille(1280, 800);
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('ecran-connexion').waitFor();
    await taille(largeur, hauteur);
    for (const sombre of [false, true]) {
      await theme(sombre);
      const m = await page.evaluate(() => {
        const ids = ['bouton-deverrouiller', 'btn-rejoindre-equipe-connexion', 'clavier-pin-tactile', 'login-pin'];
        return {
          dehors: ids.filter((id) => {
            const r = document.querySelector(`[data-testid="${id}"]`)!.getBoundingClientRect();
            return r.top < 0 || r.bottom > window.innerHeight || r.left < 0 || r.right > window.innerWidth;
          }),
          defile: document.documentElement.scrollHeight > window.innerHeight,
        };
      });
      expect(m.dehors, `${largeur} × ${hauteur}`).toEqual([]);
      expect(m.defile, `${largeur} × ${hauteur}`).toBe(false);
      await capture(`verrouillage-${largeur}-${sombre ? 'sombre' : 'clair'}`);
    }
    await theme(false);
    // Unlock again for the next case.
    await taille(1280, 800);
    await page.getByTestId('login-pin').fill('123456');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
  });
});

describe('le démarrage', () => {
  it('la page montre le nom du programme et un signe de progression avant tout script', async () => {
    const autre = await nav.contexte.newPage();
    // No script at all: what shows is the page itself with its style sheet.
    await autre.route('**/*.js', (r) => r.abort());
    await autre.goto(`${harnais.url}/`);
    const m = await autre.evaluate(() => {
      const e = document.querySelector<HTMLElement>('[data-testid="demarrage-page"]')!;
      const signe = e.querySelector('.zorvel-demarrage-signe')!;
      const r = e.getBoundingClientRect();
      return {
        texte: e.innerText.trim(),
        centre: Math.abs(r.top + r.height / 2 - window.innerHeight / 2) < 4,
        signe: getComputedStyle(signe).animationName,
      };
    });
    expect(m).toEqual({ texte: 'Chargement de ZORVEL Farnolt Pro...', centre: true, signe: 'zorvel-tourne' });
    await autre.screenshot({ path: 'e2e/captures/ajustement-demarrage.png' });
    await autre.close();
  });
});
