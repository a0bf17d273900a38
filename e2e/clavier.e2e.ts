// The built application driven from the keyboard, as a person who cannot use a pointer or who
// listens to a screen reader: the phone's drawers keep the focus while open, and every new screen,
// view and gate leaves the focus on a named element, never on the page's body.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { BASE_APPLICATION, ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';

let harnais: Harnais;
let dossier: string;

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'zorvel-clavier-'));
  harnais = await demarrerHarnais({ env: { USERPROFILE: dossier, LOCALAPPDATA: dossier } });
});
afterAll(async () => {
  await harnais?.fermer();
  rmSync(dossier, { recursive: true, force: true });
});

async function avecNavigateur(largeur: number, hauteur: number, corps: (page: Page) => Promise<void>) {
  const nav: Navigateur = await ouvrirChromium({ largeur, hauteur });
  try {
    await installerPontBureau(nav.page, harnais.url);
    await corps(nav.page);
  } finally {
    await nav.fermer();
  }
}

/** The focused element as a screen reader would name it, and where it stands. */
const focus = (page: Page) =>
  page.evaluate(() => {
    const e = document.activeElement as HTMLElement | null;
    const parId = (id: string | null) => (id ? (document.getElementById(id)?.textContent ?? '') : '');
    const etiquette = e && 'labels' in e ? [...((e as HTMLInputElement).labels ?? [])].map((l) => l.textContent).join(' ') : '';
    return {
      balise: e?.tagName.toLowerCase() ?? '',
      testId: e?.getAttribute('data-testid') ?? '',
      nom: (e?.getAttribute('aria-label') || parId(e?.getAttribute('aria-labelledby') ?? null) || etiquette || e?.textContent || '').trim(),
      dansTiroir: e?.closest('.zorvel-menu-panel')?.getAttribute('data-testid') ?? '',
      erreur: parId(e?.getAttribute('aria-errormessage') ?? null),
    };
  });

const sonder = <T,>(f: () => Promise<T>) => expect.poll(f, { timeout: 15_000 });

describe('tiroirs du téléphone au clavier', () => {
  it('« Plus » garde le focus sur quarante tabulations, le reste est inerte ; Échap le ferme et rend le focus au bouton', async () => {
    await avecNavigateur(390, 844, async (page) => {
      await ouvrirEnProprietaire(page, harnais.url);
      // The keyboard reaches "Plus" from the page, as a person tabbing through would.
      for (let i = 0; i < 60 && (await focus(page)).testId !== 'btn-nav-plus'; i++) await page.keyboard.press('Tab');
      expect((await focus(page)).testId).toBe('btn-nav-plus');
      await page.keyboard.press('Enter');
      await page.getByTestId('drawer-plus').waitFor();
      expect(await page.getByRole('dialog', { name: 'Plus' }).count()).toBe(1);

      const vus = new Set<string>();
      for (let i = 0; i < 40; i++) {
        await page.keyboard.press(i % 7 === 6 ? 'Shift+Tab' : 'Tab');
        const f = await focus(page);
        expect(f.dansTiroir, `tabulation ${i + 1} : ${f.balise} « ${f.nom} »`).toBe('drawer-plus');
        vus.add(f.nom);
      }
      // The cycle went through the drawer's whole list, not two controls back and forth.
      expect(vus.size).toBeGreaterThan(8);
      // What the drawer covers can be neither focused nor read meanwhile.
      expect(await page.getByTestId('acces-rapide-module1').evaluate((e) => e.closest('[inert]') !== null)).toBe(true);

      await page.keyboard.press('Escape');
      await page.getByTestId('drawer-plus').waitFor({ state: 'detached' });
      expect((await focus(page)).testId).toBe('btn-nav-plus');
      expect(await page.locator('[inert]').count()).toBe(0);

      // The bars in front stay live for a pointer: the header's menu button swaps one drawer for the other.
      await page.getByTestId('btn-nav-plus').click();
      await page.getByTestId('drawer-plus').waitFor();
      await page.getByTestId('bouton-menu-mobile').click();
      await page.getByTestId('drawer-modules').waitFor();
      expect(await page.getByTestId('drawer-plus').count()).toBe(0);
      await page.keyboard.press('Shift+Tab');
      expect((await focus(page)).dansTiroir).toBe('drawer-modules');
      await page.keyboard.press('Escape');
      await page.getByTestId('drawer-modules').waitFor({ state: 'detached' });
      expect((await focus(page)).testId).toBe('bouton-menu-mobile');
      // A tap beside an open drawer, on the screen it covers, closes it and acts on nothing under it.
      await page.getByTestId('btn-nav-plus').click();
      // Between the header and the drawer: the home screen's heading lies under that point.
      await page.mouse.click(200, 100);
      await page.getByTestId('drawer-plus').waitFor({ state: 'detached' });
      expect(await page.getByTestId('accueil').count()).toBe(1);
    });
  });
});

describe('focus placé à chaque nouvel écran', () => {
  it('assistant, accueil, liste, formulaire, enregistrement, fiche, verrouillage, déverrouillage, rejoindre : toujours un élément nommé', async () => {
    await avecNavigateur(1280, 800, async (page) => {
      // A real owner, made by the first-run assistant, so that the lock screen can be passed.
      await page.goto(`${harnais.url}/`);
      await sonder(() => focus(page)).toMatchObject({ testId: 'champ-identifiant', nom: 'Identifiant du Propriétaire *' });
      // Each step of the assistant starts on its first field, the button that led there being gone.
      await page.getByRole('button', { name: 'Configurer ma structure' }).press('Enter');
      await sonder(() => focus(page)).toMatchObject({ balise: 'input', nom: 'Nom de votre structure' });
      await page.getByRole('button', { name: 'Précédent' }).press('Enter');
      await sonder(() => focus(page)).toMatchObject({ testId: 'champ-identifiant' });
      await page.getByTestId('champ-pin').fill('123456');
      await page.getByTestId('bouton-creer-proprietaire').click();
      await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
      await sonder(() => focus(page)).toMatchObject({ balise: 'h2', nom: expect.stringMatching(/^Tableau de bord/) });

      await page.getByTestId('nav-module1').press('Enter');
      await sonder(() => focus(page)).toMatchObject({ balise: 'h2', nom: 'Membres, Entreprises & Adhésions' });

      await page.getByTestId('ajouter-module1').press('Enter');
      await sonder(() => focus(page)).toMatchObject({ balise: 'input', testId: 'champ-num_membre', nom: expect.stringContaining('N° carte') });
      // A save refused by validation: the first field in error, its message read with it.
      await page.getByTestId('bouton-enregistrer').press('Enter');
      await sonder(() => focus(page)).toMatchObject({
        testId: 'champ-num_membre',
        erreur: 'Le champ « N° carte membre » est obligatoire.',
      });
      await page.keyboard.type('M-7');
      await page.getByTestId('champ-nom_entrepreneur').fill('Awa Kouba');
      await page.getByTestId('champ-entreprise_activite').fill('Kouba Sarl');
      await page.getByTestId('champ-quartier_ville').fill('Poto-Poto');
      await page.getByTestId('champ-telephone_membre').fill('06 000 00 00');
      await page.getByTestId('champ-cotisation_annuelle').fill('60000');
      await page.getByTestId('bouton-enregistrer').press('Enter');
      await sonder(() => focus(page)).toMatchObject({ testId: 'message-info-module', nom: expect.stringContaining('Enregistrement créé avec succès.') });

      await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir', exact: true }).first().press('Enter');
      await sonder(() => focus(page)).toMatchObject({ balise: 'h3', nom: 'Fiche Entrepreneur membre — M-7' });
      // The sheet back to the list without a message: the list's heading.
      await page.getByTestId('btn-retour-vue-module').press('Enter');
      await sonder(() => focus(page)).toMatchObject({ balise: 'h2', nom: 'Membres, Entreprises & Adhésions' });

      // A screen without a heading of its own on a desktop (settings): the main area, named after it.
      await page.getByTestId('bouton-parametres').press('Enter');
      await sonder(() => focus(page)).toMatchObject({ balise: 'main', nom: 'Paramètres' });

      await page.getByTestId('bouton-verrouiller').press('Enter');
      await page.getByTestId('porte-verrouillage').waitFor();
      await sonder(() => focus(page)).toMatchObject({ testId: 'login-pin' });
      await page.keyboard.type('123456');
      await page.keyboard.press('Enter');
      await page.getByTestId('cadre-application').waitFor();
      await sonder(() => focus(page)).toMatchObject({ balise: 'h2', nom: expect.stringMatching(/^Tableau de bord/) });

      // With several accounts to choose from, the lock screen starts on the account selector.
      await page.evaluate(async (nom) => {
        const base = await new Promise<IDBDatabase>((ok, ko) => {
          const r = indexedDB.open(nom);
          r.onsuccess = () => ok(r.result);
          r.onerror = () => ko(r.error);
        });
        await new Promise((ok, ko) => {
          const t = base.transaction('comptes', 'readwrite');
          t.objectStore('comptes').put({
            id: 'id-ope', identifiant: 'ope', nom_affiche: 'ope', nom_complet: 'Opératrice', role: 'operateur',
            sel_hex: '00'.repeat(16), pin_hash_hex: '00'.repeat(32), actif: true, cree_le: '2026-01-01T00:00:00.000Z',
          });
          t.oncomplete = ok;
          t.onerror = () => ko(t.error);
        });
        base.close();
        sessionStorage.removeItem('zorvel-session-uid');
      }, BASE_APPLICATION);
      await page.reload();
      await page.getByTestId('porte-verrouillage').waitFor();
      await sonder(() => focus(page)).toMatchObject({ balise: 'select', testId: 'login-identifiant', nom: 'Compte *' });

      await page.getByTestId('btn-rejoindre-equipe-connexion').press('Enter');
      await page.getByTestId('porte-rejoindre').waitFor();
      await sonder(() => focus(page)).toMatchObject({ balise: 'h2', nom: expect.stringMatching(/\S/) });
    });
  });

  it('le visualiseur A4 : la zone de la feuille se prend au clavier et défile aux flèches', async () => {
    await avecNavigateur(1280, 800, async (page) => {
      await ouvrirEnProprietaire(page, harnais.url);
      await page.getByTestId('charger-exemples-accueil').click();
      await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();
      await page.getByTestId('btn-pdf-synthese-accueil').click();
      await page.getByTestId('apercu-feuille-a4').waitFor();
      await page.getByTestId('doc-zoom-plus').click();
      await page.getByTestId('doc-zoom-plus').click();
      const scene = page.getByRole('region', { name: /^Feuille A4 : / });
      for (let i = 0; i < 30 && !(await scene.evaluate((e) => e === document.activeElement)); i++) await page.keyboard.press('Tab');
      expect(await scene.evaluate((e) => e === document.activeElement)).toBe(true);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('PageDown');
      await sonder(() => scene.evaluate((e) => e.scrollTop)).toBeGreaterThan(0);
    });
  });
});
