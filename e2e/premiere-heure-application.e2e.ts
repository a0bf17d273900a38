// What a club animator meets in the first hour, in the built application (the real front end served
// by the native harness, Chromium): amounts typed over a saved value, text that is not one number,
// the module already shown chosen again, quick module switches, messages and the journal read at
// each opening, a double click on the first run's "Créer", a database that throws when opened.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { ecrireLigne, lireStore, ouvrirEnProprietaire } from './outils/application';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let harnais: Harnais;
let dossier: string;
const navigateurs: Navigateur[] = [];

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-premiere-heure-'));
  harnais = await demarrerHarnais({ env: { USERPROFILE: dossier, LOCALAPPDATA: dossier } });
  mkdirSync('e2e/captures', { recursive: true });
});
afterAll(async () => {
  for (const n of navigateurs) await n.fermer();
  await harnais?.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

/** A fresh browser profile (a device never set up) on the harness, at the given width. */
async function nouvellePage(largeur = 1280, hauteur = 900): Promise<Page> {
  const nav = await ouvrirChromium({ largeur, hauteur });
  navigateurs.push(nav);
  await installerPontBureau(nav.page, harnais.url);
  return nav.page;
}

const sonder = <T,>(f: () => T | Promise<T>) => expect.poll(f, { timeout: 30_000 });

/** The owner on the home screen with the three samples of every module loaded. */
async function proprietaireAvecExemples(page: Page): Promise<void> {
  await ouvrirEnProprietaire(page, harnais.url);
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('liste-module1').locator('tbody tr').nth(2).waitFor();
}

const MODULES = [
  { id: 'module1', table: 'membres_farnolt', nombres: ['cotisation_annuelle'] },
  { id: 'module2', table: 'opportunites_affaires_reseau', nombres: ['montant_estime'] },
  { id: 'module3', table: 'seances_conseil_mentorat', nombres: ['nb_participants', 'frais_logistique'] },
  { id: 'module4', table: 'rencontres_club_entrepreneurs', nombres: ['presents_inscrits', 'budget_rencontre'] },
  { id: 'module5', table: 'caisse_solidarite_entrepreneurs', nombres: ['montant_attendu', 'montant_verse'] },
] as const;

describe('montants saisis par-dessus une valeur enregistrée', () => {
  let page: Page;
  beforeAll(async () => {
    page = await nouvellePage();
    await proprietaireAvecExemples(page);
  });

  /** The edited record's form, opened from the list's first row; its id. */
  async function modifierPremiere(moduleId: string): Promise<string> {
    await page.getByTestId(`nav-${moduleId}`).click();
    await page.getByTestId(`liste-${moduleId}`).waitFor();
    const id = (await page.getByTestId(`liste-${moduleId}`).locator('[data-cell-key]').first().getAttribute('data-cell-key'))!.split('::')[0];
    await page.getByTestId(`modifier-ligne-${moduleId}`).first().click();
    await page.getByTestId('bouton-enregistrer').waitFor();
    return id;
  }

  // Each way of reaching a field, then typing over what it shows.
  const facons: Record<string, (cle: string) => Promise<void>> = {
    tabulation: async (cle) => {
      // The control before the field in the tab order, then Tab, as a user moves through the form.
      await page.evaluate((id) => {
        const tous = [...document.querySelectorAll<HTMLElement>('form input, form select, form textarea, form button')].filter(
          (e) => e.tabIndex >= 0 && !(e as HTMLInputElement).disabled && e.offsetParent !== null,
        );
        tous[tous.findIndex((e) => e.dataset.testid === id) - 1].focus();
      }, `champ-${cle}`);
      await page.keyboard.press('Tab');
    },
    clic: async (cle) => {
      // A triple click selects the whole text, as a user does before typing over it.
      await page.getByTestId(`champ-${cle}`).click({ clickCount: 3 });
    },
    'tout sélectionner': async (cle) => {
      await page.getByTestId(`champ-${cle}`).click();
      await page.keyboard.press('Control+A');
    },
  };

  it.each(MODULES)('$id : la valeur tapée remplace celle du champ, quelle que soit la façon d’y entrer', async ({ id: moduleId, table, nombres }) => {
    let n = 0;
    for (const [facon, entrer] of Object.entries(facons)) {
      const id = await modifierPremiere(moduleId);
      const attendu: Record<string, number> = {};
      for (const cle of nombres) {
        const champ = page.getByTestId(`champ-${cle}`);
        const affiche = await champ.inputValue();
        await entrer(cle);
        // The engine's selection and the text stay as focusing left them, also after a while.
        const selection = () => champ.evaluate((e: HTMLInputElement) => [e.value, e.selectionStart, e.selectionEnd]);
        const apresFocus = await selection();
        await page.waitForTimeout(300);
        expect(await selection(), `${facon} ${cle}`).toEqual(apresFocus);
        expect(apresFocus, `${facon} ${cle}`).toEqual([affiche, 0, affiche.length]);
        attendu[cle] = 60000 + ++n;
        await page.keyboard.type(String(attendu[cle]));
      }
      await page.getByTestId('bouton-enregistrer').click();
      await sonder(() => page.getByTestId('message-info-module').textContent()).toContain('Modifications enregistrées.');
      const fiche = (await lireStore(page, table)).find((f) => f.id === id);
      expect(fiche, facon).toMatchObject(attendu);
    }
  });

  it('un texte qui n’est pas un seul nombre, un montant négatif ou fractionnaire sont refusés sous leur champ; « 1 000 » se lit', async () => {
    const id = await modifierPremiere('module1');
    const champ = page.getByTestId('champ-cotisation_annuelle');
    const erreur = champ.locator('xpath=..').locator('.zorvel-error');
    const version = () => lireStore(page, 'membres_farnolt').then((l) => l.find((f) => f.id === id)?.version_enregistrement);
    const avant = await version();
    for (const texte of ['1,5,0', '12a', '--3', '1 000,5,2', '12,5,3']) {
      await champ.fill(texte);
      await page.getByTestId('bouton-enregistrer').click();
      await sonder(() => erreur.textContent()).toBe(
        'Le champ « Cotisation annuelle » doit contenir un seul nombre, par exemple 45 000.',
      );
      // Left as typed, so the user sees what to mend.
      expect(await champ.inputValue()).toBe(texte);
    }
    // The message under its field, on a phone and a desktop, in both themes.
    for (const theme of ['clair', 'sombre']) {
      for (const [largeur, hauteur] of [
        [390, 844],
        [1280, 900],
      ]) {
        await page.setViewportSize({ width: largeur, height: hauteur });
        await champ.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `e2e/captures/premiere-heure-nombre-${theme}-${largeur}.png` });
      }
      await page.getByTestId('bouton-theme').click();
    }
    await champ.fill('-5 000');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => erreur.textContent()).toBe('Le champ « Cotisation annuelle » ne peut pas être négatif.');
    expect(await version()).toBe(avant);

    await champ.fill('1 000,50');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => erreur.textContent()).toBe(
      'Le champ « Cotisation annuelle » n\'accepte que des montants entiers, sans virgule ni point (par exemple 45 000).',
    );
    expect(await version()).toBe(avant);

    await champ.fill('1 000');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => lireStore(page, 'membres_farnolt').then((l) => l.find((f) => f.id === id)?.cotisation_annuelle)).toBe(1000);
  });
});

describe('écrans et modules', () => {
  let page: Page;
  beforeAll(async () => {
    page = await nouvellePage();
    await proprietaireAvecExemples(page);
  });

  it('le module affiché, choisi de nouveau, revient à sa liste; « Quitter sans enregistrer » quitte et la garde revient', async () => {
    await page.getByTestId('nav-module2').click();
    await page.getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module2').waitFor();
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('liste-module2').waitFor();
    expect(await page.getByTestId('fiche-module2').count()).toBe(0);

    // A changed form: the dialog, then the list.
    await page.getByTestId('modifier-ligne-module2').first().click();
    await page.getByTestId('champ-membre_emetteur').fill('Quelqu’un d’autre');
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('modal-protection-nav').waitFor();
    await page.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
    await page.getByTestId('liste-module2').waitFor();
    expect(await page.getByTestId('bouton-enregistrer').count()).toBe(0);

    // The next changed form is guarded again, whatever the way out.
    await page.getByTestId('ajouter-module2').click();
    await page.getByTestId('champ-intitule_affaire').fill('Marché de la mairie');
    await page.getByTestId('nav-aide').click();
    await page.getByTestId('modal-protection-nav').waitFor();
    await page.getByRole('button', { name: 'Continuer la saisie' }).click();
    expect(await page.getByTestId('champ-intitule_affaire').inputValue()).toBe('Marché de la mairie');
    await page.getByTestId('nav-aide').click();
    await page.getByRole('button', { name: 'Quitter sans enregistrer' }).click();
    await page.getByTestId('module-module2').waitFor({ state: 'detached' });
    // The draft is kept: the next "+" shows what was typed.
    await page.getByTestId('nav-module2').click();
    await page.getByTestId('ajouter-module2').click();
    expect(await page.getByTestId('champ-intitule_affaire').inputValue()).toBe('Marché de la mairie');
    await page.getByTestId('btn-fermer-vue-module').click();
    await page.getByTestId('modal-protection-saisie').waitFor({ state: 'detached', timeout: 2000 }).catch(() => undefined);
  });

  it('sur un téléphone, le menu Modules ramène la liste du module ouvert, et la barre du bas ne couvre jamais la fiche', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const barre = page.getByTestId('barre-navigation-bas');
    try {
      await barre.getByRole('button', { name: 'Membres' }).click();
      await page.getByTestId('btn-actions-ligne-module1').first().click();
      await page.getByTestId('action-ouvrir-module1').click();
      await page.getByTestId('fiche-module1').waitFor();
      await sonder(() => barre.getAttribute('class')).toContain('zorvel-bnav-hidden');
      await page.screenshot({ path: 'e2e/captures/premiere-heure-fiche-390.png' });
      await page.getByTestId('bouton-menu-mobile').click();
      await page.getByTestId('drawer-modules').getByRole('button', { name: /^Membres/ }).click();
      await page.getByTestId('liste-module1').waitFor();
      expect(await page.getByTestId('fiche-module1').count()).toBe(0);
      await sonder(() => barre.getAttribute('class')).not.toContain('zorvel-bnav-hidden');
      await page.screenshot({ path: 'e2e/captures/premiere-heure-liste-390.png' });
    } finally {
      await page.setViewportSize({ width: 1280, height: 900 });
    }
  });

  it('des changements de module rapprochés finissent toujours sur les lignes du dernier choisi', async () => {
    const paires = [
      ['module1', 'module4'],
      ['module3', 'module2'],
      ['module5', 'module1'],
      ['module2', 'module5'],
    ];
    for (let i = 0; i < 20; i++) {
      const [premier, dernier] = paires[i % paires.length];
      await page.getByTestId('nav-accueil').click();
      await page.getByTestId('charger-exemples-accueil').or(page.getByTestId('nav-accueil')).first().waitFor();
      await page.evaluate(
        async ({ premier, dernier, ecart }) => {
          (document.querySelector(`[data-testid="nav-${premier}"]`) as HTMLElement).click();
          await new Promise((r) => setTimeout(r, ecart));
          (document.querySelector(`[data-testid="nav-${dernier}"]`) as HTMLElement).click();
        },
        { premier, dernier, ecart: (i * 7) % 31 },
      );
      const liste = page.getByTestId(`liste-${dernier}`);
      await liste.waitFor({ timeout: 30_000 });
      expect(await liste.locator('tbody tr').count(), `essai ${i}`).toBe(3);
      expect(await page.getByText('Chargement des données locales').count(), `essai ${i}`).toBe(0);
    }
  });

  it('un message reste à sa vue; le journal rouvert se relit', async () => {
    await page.getByTestId('nav-module3').click();
    await page.getByTestId('modifier-ligne-module3').first().click();
    await page.getByTestId('champ-mentor_animateur').fill('Mme Ngoma');
    await page.getByTestId('bouton-enregistrer').click();
    await sonder(() => page.getByTestId('message-info-module').textContent()).toContain('Modifications enregistrées.');
    await page.getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module3').waitFor();
    expect(await page.getByTestId('message-info-module').count()).toBe(0);

    await page.getByTestId('nav-journal').click();
    const lignes = page.getByTestId('ecran-journal').locator('tbody tr');
    await sonder(() => lignes.count()).toBeGreaterThan(0);
    const avant = await lignes.count();
    // An entry written while the screen shows (a collaborator's change pulled meanwhile).
    await ecrireLigne(page, 'journal', {
      id: 'entree-tiree',
      horodatage: new Date(Date.now() + 1000).toISOString(),
      utilisateur: 'collab_wifi',
      action: 'MODIFICATION',
      cible: 'membres_farnolt:tiree',
      details: 'version=2',
      hash_precedent: '0'.repeat(64),
      hash_courant: 'f'.repeat(64),
    });
    expect(await lignes.count()).toBe(avant);
    await page.getByTestId('nav-journal').click();
    await sonder(() => page.getByTestId('ecran-journal').getByText('collab_wifi').count()).toBe(1);
  });
});

describe('premier démarrage', () => {
  it.each([2, 3])('%i clics sur « Créer » : un seul propriétaire, et le verrou montre le code PIN', async (clics) => {
    const page = await nouvellePage(390, 844);
    await page.goto(`${harnais.url}/`);
    // An error first: the buttons move up when it is cleared, under the pointer of the next click.
    await page.getByTestId('champ-pin').fill('12');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await page.getByText('Le code PIN doit comporter exactement 6 chiffres.').waitFor();
    await page.getByTestId('champ-pin').fill('123456');
    const boite = (await page.getByTestId('bouton-creer-proprietaire').boundingBox())!;
    await page.mouse.click(boite.x + boite.width / 2, boite.y + boite.height / 2, { clickCount: clics, delay: 0 });
    await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
    expect(await lireStore(page, 'comptes')).toHaveLength(1);
    expect(await page.evaluate(() => localStorage.getItem('zorvel-wifi-mode-secondaire'))).toBeNull();

    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('porte-verrouillage').waitFor();
    expect(await page.getByTestId('porte-rejoindre').count()).toBe(0);
  });

  it('une base qui lève une exception à l’ouverture : l’alerte et « Réessayer », qui rouvre la base', async () => {
    const page = await nouvellePage();
    await page.addInitScript(() => {
      const ouvrir = indexedDB.open.bind(indexedDB);
      let appels = 0;
      indexedDB.open = (...args: Parameters<IDBFactory['open']>) => {
        if (appels++ === 0) throw new DOMException('Stockage refusé par le navigateur.', 'SecurityError');
        return ouvrir(...args);
      };
    });
    await page.goto(`${harnais.url}/`);
    await page.getByRole('alert').filter({ hasText: 'Stockage refusé' }).waitFor();
    await page.getByRole('button', { name: 'Réessayer' }).click();
    await page.getByTestId('porte-assistant').waitFor();
  });

  it('une base qui ne répond jamais : l’alerte arrive quand même, et « Réessayer » ouvre la vraie base', async () => {
    const page = await nouvellePage();
    await page.addInitScript(() => {
      const ouvrir = indexedDB.open.bind(indexedDB);
      let appels = 0;
      // A request that never ends, neither in success nor in error.
      indexedDB.open = (...args: Parameters<IDBFactory['open']>) => (appels++ === 0 ? ({} as IDBOpenDBRequest) : ouvrir(...args));
    });
    await page.goto(`${harnais.url}/`);
    await page.getByRole('alert').filter({ hasText: 'la base de données locale ne répond pas.' }).waitFor({ timeout: 40_000 });
    await page.getByRole('button', { name: 'Réessayer' }).click();
    await page.getByTestId('porte-assistant').waitFor();
  });
});
