// axe-core over every screen and dialog of the built application, on the narrowest phone (320 px), a
// phone (390 px) and a desktop, in both themes: WCAG 2.0 A/AA, 2.1 AA and 2.2 AA, no violation
// allowed, and one h1 on each (the header's); at 320 px every screen also reflows, nothing cut at the
// window's edge (WCAG 1.4.10). The page's security policy refuses injected script tags, so axe's
// source is evaluated in the page through the driver.
import { afterAll, beforeAll, describe, it } from 'vitest';
import { readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium } from './outils/chromium';
import { ecrireLignes, ouvrirEnProprietaire } from './outils/application';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

const SOURCE_AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const NORMES = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

interface Violation {
  ecran: string;
  regle: string;
  cibles: string[];
  resume: string;
}

/**
 * Elements drawn past the window's left or right edge, where the user cannot scroll to them: any
 * element wider than the window that is not inside a box scrolling sideways (a table's frame, the
 * settings tabs, the A4 viewer's stage) nor hidden on purpose.
 */
function debordements(page: Page, ecran: string): Promise<Violation[]> {
  return page.evaluate((ecran) => {
    const largeur = document.documentElement.clientWidth;
    const defile = (e: Element) => {
      for (let p = e.parentElement; p; p = p.parentElement) {
        const x = getComputedStyle(p).overflowX;
        if (x === 'auto' || x === 'scroll') return true;
      }
      return false;
    };
    const coupes = [...document.querySelectorAll<HTMLElement>('body *')].filter((e) => {
      const r = e.getBoundingClientRect();
      if (r.width === 0 || r.height === 0 || (r.right <= largeur + 1 && r.left >= -1)) return false;
      return !defile(e) && e.closest('.zorvel-sr-only') === null && getComputedStyle(e).visibility !== 'hidden';
    });
    return coupes.length === 0
      ? []
      : [
          {
            ecran,
            regle: 'reflow (WCAG 1.4.10)',
            cibles: coupes.slice(0, 4).map((e) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}`),
            resume: `${coupes.length} élément(s) hors de la fenêtre de ${largeur} px`,
          },
        ];
  }, ecran);
}

/**
 * One heading of level 1 on every screen and gate: the header's application name. A second one (a
 * card repeating the name) makes a screen reader's list of headings start twice.
 */
async function titresNiveau1(page: Page, ecran: string): Promise<Violation[]> {
  const titres = await page.locator('h1').evaluateAll((h) => h.map((e) => `${e.className} « ${e.textContent?.trim()} »`));
  return titres.length === 1 && titres[0]!.startsWith('zorvel-header-title')
    ? []
    : [{ ecran, regle: 'un seul h1', cibles: titres.slice(0, 4), resume: `${titres.length} titre(s) h1` }];
}

/**
 * Waits until the page stands still: its fonts loaded (the viewer gives the sheet the PDF's own), its
 * finite animations and transitions over, and two frames drawn after that (the viewer fits its sheet
 * in a frame callback). Thirty seconds at most, on a loaded machine.
 */
async function stabiliser(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const limite = Date.now() + 30_000;
    const image = () => new Promise((fin) => requestAnimationFrame(fin));
    for (;;) {
      await document.fonts.ready;
      await image();
      await image();
      const enCours = document.getAnimations().filter((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity);
      if ((enCours.length === 0 && document.fonts.status === 'loaded') || Date.now() > limite) return;
      await Promise.all(enCours.map((a) => a.finished.catch(() => undefined)));
    }
  });
}

/** Runs axe on the page as it stands; one line per rule broken, with the elements that break it. */
async function auditer(page: Page, ecran: string): Promise<Violation[]> {
  const dejaLa = await page.evaluate(() => 'axe' in window);
  if (!dejaLa) await page.evaluate(SOURCE_AXE);
  // Transitions and the viewer's fit settle before the colours and sizes are read.
  await stabiliser(page);
  const resultats = await page.evaluate(
    (normes) =>
      (window as unknown as { axe: { run(c: Document, o: unknown): Promise<{ violations: { id: string; help: string; nodes: { target: string[]; failureSummary?: string }[] }[] }> } }).axe.run(
        document,
        { runOnly: { type: 'tag', values: normes }, resultTypes: ['violations'] },
      ),
    NORMES,
  );
  return resultats.violations.map((v) => ({
    ecran,
    regle: v.id,
    cibles: v.nodes.slice(0, 4).map((n) => n.target.join(' ')),
    resume: v.nodes[0]?.failureSummary?.split('\n').slice(0, 3).join(' ') ?? v.help,
  }));
}

interface Lot {
  largeur: number;
  hauteur: number;
  theme: 'clair' | 'sombre';
  /** A narrower window each screen is also audited in, in the same page load (the same layout). */
  etroite?: { largeur: number; hauteur: number };
}

/** The narrowest phones of WCAG 1.4.10: 320 CSS pixels. */
const ETROITE = { largeur: 320, hauteur: 640 };

const LOTS: Lot[] = [
  { largeur: 390, hauteur: 844, theme: 'clair', etroite: ETROITE },
  { largeur: 390, hauteur: 844, theme: 'sombre', etroite: ETROITE },
  { largeur: 1280, hauteur: 800, theme: 'clair' },
  { largeur: 1280, hauteur: 800, theme: 'sombre' },
];

/** A conflict waiting since the last session, and a collaborator, so that the dialog and the team's table show. */
const CONFLIT = {
  cle: 'conflits_en_attente',
  valeur: [
    {
      table: 'membres_farnolt',
      id: 'id-conflit',
      source: 'wifi',
      local: { id: 'id-conflit', num_membre: 'M-1', observations: 'https://kouba-entreprises.cg/adhesions/2026', version_enregistrement: 2 },
      distant: { id: 'id-conflit', num_membre: 'M-1', observations: 'https://kouba-entreprises.cg/cotisations/2026', version_enregistrement: 3 },
    },
  ],
};
const COLLABORATEUR = {
  id: 'id-aminata',
  identifiant: 'aminata.koubemba-nkounkou',
  nom_affiche: 'aminata',
  nom_complet: 'Aminata Koubemba-Nkounkou',
  role: 'gestionnaire',
  sel_hex: '00'.repeat(16),
  pin_hash_hex: '00'.repeat(32),
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
};

/** The way to each screen that the layout offers: the sidebar on a desktop, the "Plus" drawer on a phone. */
const ENTREES: Record<string, { bureau: string; telephone: string }> = {
  parametres: { bureau: 'bouton-parametres', telephone: 'Paramètres' },
  journal: { bureau: 'nav-journal', telephone: 'Audit SHA-256' },
  aide: { bureau: 'nav-aide', telephone: 'Aide' },
  apropos: { bureau: 'nav-apropos', telephone: 'À propos' },
  formation: { bureau: 'nav-formation', telephone: 'Formation' },
  equipe: { bureau: 'nav-equipe', telephone: 'Équipe & Wi-Fi' },
  mises_a_jour: { bureau: 'nav-mises-a-jour', telephone: 'Mises à jour & Nouveautés' },
};

let harnais: Harnais;
let dossier: string;

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-axe-'));
  harnais = await demarrerHarnais({ env: { USERPROFILE: dossier, LOCALAPPDATA: dossier } });
});
afterAll(async () => {
  await harnais?.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

async function parcourir(page: Page, lot: Lot): Promise<Violation[]> {
  const telephone = lot.largeur < 640;
  const violations: Violation[] = [];
  const auditerEcran = async (ecran: string) => {
    violations.push(...(await auditer(page, ecran)), ...(await titresNiveau1(page, ecran)));
    if (!lot.etroite) return;
    // The same screen at 320 px: audited again, and nothing may be cut at the window's edge.
    const { largeur, hauteur } = lot.etroite;
    await page.setViewportSize({ width: largeur, height: hauteur });
    violations.push(...(await auditer(page, `${ecran} à ${largeur} px`)), ...(await debordements(page, `${ecran} à ${largeur} px`)));
    await page.setViewportSize({ width: lot.largeur, height: lot.hauteur });
  };

  const ouvrirPlus = async () => {
    await page.getByTestId('btn-nav-plus').click();
    await page.getByTestId('drawer-plus').waitFor();
  };
  const aller = async (ecran: keyof typeof ENTREES) => {
    if (telephone) {
      // Secondary screens have no bottom bar on a phone: their context bar leads home first.
      const accueil = page.getByTestId('btn-accueil-contextuel');
      if (await accueil.isVisible()) await accueil.click();
      await ouvrirPlus();
      await page.getByTestId('drawer-plus').getByRole('button', { name: ENTREES[ecran].telephone }).click();
    } else {
      await page.getByTestId(ENTREES[ecran].bureau).click();
    }
    // The screen's code is loaded on first use: its placeholder is busy until then.
    await page.locator(`main[data-ecran="${ecran}"] > :not(.zorvel-ctx-bar):not([aria-busy])`).first().waitFor();
  };
  const allerModule = async (id: string) => {
    if (!telephone) await page.getByTestId(`nav-${id}`).click();
    else if (id <= 'module3') await page.getByTestId('barre-navigation-bas').getByRole('button').nth(Number(id.at(-1)) - 1).click();
    else {
      await ouvrirPlus();
      await page.getByTestId('drawer-plus').locator('.zorvel-menu-item').nth(Number(id.at(-1)) - 4).click();
    }
    await page.getByTestId(`module-${id}`).locator('h2').first().waitFor();
    await page.getByTestId(`module-${id}`).and(page.locator(':not([aria-busy])')).waitFor();
  };

  // The first-run assistant, on a device that has no account yet.
  await page.goto(`${harnais.url}/`);
  await page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  await auditerEcran('assistant');

  await ouvrirEnProprietaire(page, harnais.url);
  await ecrireLignes(page, 'comptes', [COLLABORATEUR]);
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();
  await auditerEcran('accueil');

  await page.getByTestId('btn-pdf-synthese-accueil').click();
  await page.getByTestId('apercu-feuille-a4').waitFor();
  await auditerEcran('visualiseur (synthèse)');
  await page.getByTestId('fermer-apercu').click();

  if (telephone) {
    await ouvrirPlus();
    await auditerEcran('tiroir Plus');
    await page.getByTestId('fermer-drawer-plus').click();
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').waitFor();
    await auditerEcran('tiroir Modules');
    await page.getByTestId('fermer-drawer-modules').click();
  }

  for (const id of ['module1', 'module2', 'module3', 'module4', 'module5']) {
    await allerModule(id);
    await auditerEcran(`liste ${id}`);
  }

  await allerModule('module1');
  if (telephone) {
    await page.getByTestId('btn-actions-ligne-module1').first().click();
    await auditerEcran('menu d’une ligne');
    await page.getByTestId('action-ouvrir-module1').click();
  } else {
    await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir', exact: true }).first().click();
  }
  await page.getByTestId('fiche-module1').waitFor();
  await auditerEcran('fiche');

  await page.getByTestId('pdf-module1').click();
  await page.getByTestId('apercu-feuille-a4').waitFor();
  // On a phone the orientation and zoom wait behind "Options": shown, they are audited too.
  if (telephone) await page.getByTestId('doc-outils-mobile').click();
  await auditerEcran('visualiseur (fiche)');
  await page.getByTestId('fermer-apercu').click();

  await page.getByTestId('supprimer-fiche-module1').click();
  await page.getByTestId('confirmer-suppression').waitFor();
  await auditerEcran('confirmation de suppression');
  await page.getByRole('button', { name: 'Annuler', exact: true }).click();

  await page.getByTestId('modifier-fiche-module1').click();
  await page.getByTestId('bouton-enregistrer').waitFor();
  await auditerEcran('formulaire');
  await page.getByTestId('champ-num_membre').fill('');
  await page.getByTestId('bouton-enregistrer').click();
  await page.locator('[aria-invalid="true"]').first().waitFor();
  await auditerEcran('formulaire en erreur');
  await page.getByTestId('btn-retour-vue-module').click();
  await page.getByTestId('modal-protection-saisie').waitFor();
  await auditerEcran('modifications non enregistrées');
  await page.getByRole('button', { name: 'Abandonner' }).click();

  if (telephone) {
    await page.getByTestId('btn-outils-mobile').click();
    await page.getByTestId('pdf-liste-mobile-module1').waitFor();
    await auditerEcran('outils de la liste');
    await page.getByTestId('btn-outils-mobile').click();
  }

  for (const ecran of Object.keys(ENTREES)) {
    await aller(ecran);
    await auditerEcran(ecran);
    if (ecran === 'parametres') {
      await page.getByTestId('btn-exporter-sauvegarde').click();
      await page.getByTestId('modal-sauvegarde').waitFor();
      await auditerEcran('sauvegarde chiffrée');
      await page.getByTestId('modal-sauvegarde').getByRole('button', { name: 'Annuler' }).click();
    } else if (ecran === 'formation') {
      await page.getByTestId('evaluer-module1').click();
      await page.getByTestId('quiz-formation').waitFor();
      await auditerEcran('évaluation de formation');
    }
  }

  await ecrireLignes(page, 'meta', [CONFLIT]);
  await page.reload();
  await page.getByTestId('modal-conflits-sync').waitFor({ timeout: 30_000 });
  await auditerEcran('conflit de synchronisation');
  await page.keyboard.press('Escape');
  await page.getByTestId('modal-conflits-sync').waitFor({ state: 'detached' });

  await page.getByTestId('bouton-verrouiller').click();
  await page.getByTestId('porte-verrouillage').waitFor();
  await auditerEcran('verrouillage');
  await page.getByTestId('btn-rejoindre-equipe-connexion').click();
  await page.getByTestId('porte-rejoindre').waitFor();
  await auditerEcran('rejoindre');
  return violations;
}

// Four walks through some thirty screens each: side by side where the machine has the cores, one
// after the other on two, where four browsers at once would starve every other test of the run.
const ensemble = availableParallelism() >= 4 ? describe.concurrent : describe;
ensemble('accessibilité de chaque écran (axe-core, WCAG 2.0 A/AA, 2.1 AA et 2.2 AA)', () => {
  it.for(LOTS)('$largeur px (et la largeur étroite s’il y a lieu), thème $theme : aucune violation', { timeout: 600_000 }, async (lot, { expect }) => {
    const nav = await ouvrirChromium({ largeur: lot.largeur, hauteur: lot.hauteur, tactile: lot.largeur < 640 });
    try {
      await nav.page.addInitScript((theme) => {
        try {
          if (localStorage.getItem('zorvel-theme') === null) localStorage.setItem('zorvel-theme', theme);
        } catch {
          // A page without storage (about:blank) has no theme to set.
        }
      }, lot.theme);
      await installerPontBureau(nav.page, harnais.url);
      const violations = await parcourir(nav.page, lot);
      expect(violations).toEqual([]);
    } finally {
      await nav.fermer();
    }
  });
});
