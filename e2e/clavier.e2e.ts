// The built application driven from the keyboard, as a person who cannot use a pointer or who
// listens to a screen reader: the phone's drawers keep the focus while open and never hide the
// entry it is on, every new screen, view and gate leaves the focus on a named element, every action
// that removes what had the focus hands it to what opened it or to what it produced, never to the
// page's body, results are announced, and the backup dialog keeps the keyboard in the real window.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { BASE_APPLICATION, ecrireLigne, ecrireLignes, ouvrirEnProprietaire } from './outils/application';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { ouvrirFenetre, PROGRAMME_ESSAI } from './outils/fenetre-essai';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import { demarrerXvfb } from './outils/xvfb';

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

async function avecNavigateur(largeur: number, hauteur: number, corps: (page: Page) => Promise<void>, tactile = false) {
  const nav: Navigateur = await ouvrirChromium({ largeur, hauteur, tactile });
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

const sonder = <T,>(f: () => Promise<T>) => expect.poll(f, { timeout: 30_000 });

/** The focus is on a named element of the page, never on its body; what it is. */
async function focusNomme(page: Page) {
  const f = await focus(page);
  expect(f.balise, `focus sur ${f.balise} « ${f.nom} »`).not.toBe('body');
  expect(f.nom, `focus sur ${f.balise} (${f.testId}) sans nom`).not.toBe('');
  return f;
}

/** The focused element lies wholly inside `conteneur`'s box, below the sticky part `cache` when given. */
const focusEntierementVisible = (page: Page, conteneur: string, cache?: string) =>
  page.evaluate(
    ({ conteneur, cache }) => {
      const e = document.activeElement as HTMLElement;
      const r = e.getBoundingClientRect();
      const boite = document.querySelector(conteneur)!.getBoundingClientRect();
      const haut = cache ? Math.max(boite.top, document.querySelector(cache)!.getBoundingClientRect().bottom) : boite.top;
      return r.top >= haut - 0.5 && r.bottom <= boite.bottom + 0.5 && r.height > 0;
    },
    { conteneur, cache },
  );

describe('tiroirs du téléphone au clavier', () => {
  it('« Plus » garde le focus sur quarante tabulations, le reste est inerte ; Échap le ferme et rend le focus au bouton ; l’entrée focalisée jamais sous la barre de titre', async () => {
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

      // A focused entry is never under the drawer's sticky title bar (WCAG 2.4.11): Tab round "Plus"
      // past its end, Shift+Tab round "Modules" past its start, each list longer than its panel.
      for (const { bouton, panneau, touche } of [
        { bouton: 'btn-nav-plus', panneau: 'drawer-plus', touche: 'Tab' },
        { bouton: 'bouton-menu-mobile', panneau: 'drawer-modules', touche: 'Shift+Tab' },
      ]) {
        await page.getByTestId(bouton).press('Enter');
        await page.getByTestId(panneau).waitFor();
        expect(await page.getByTestId(panneau).evaluate((e) => e.scrollHeight > e.clientHeight)).toBe(true);
        const barre = `[data-testid="${panneau}"] .zorvel-drawer-bar`;
        for (let i = 0; i < 40; i++) {
          await page.keyboard.press(touche);
          const f = await focusNomme(page);
          expect(f.dansTiroir).toBe(panneau);
          const dansBarre = await page.evaluate(() => document.activeElement?.closest('.zorvel-drawer-bar') !== null);
          expect(
            await focusEntierementVisible(page, `[data-testid="${panneau}"]`, dansBarre ? undefined : barre),
            `${touche} ${i + 1} : « ${f.nom} » caché`,
          ).toBe(true);
        }
        await page.keyboard.press('Escape');
        await page.getByTestId(panneau).waitFor({ state: 'detached' });
      }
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

const ENTREES_TELEPHONE: Record<string, string> = {
  parametres: 'Paramètres',
  journal: 'Audit SHA-256',
  formation: 'Formation',
  equipe: 'Équipe & Wi-Fi',
  aide: 'Aide',
};
const ENTREES_BUREAU: Record<string, string> = {
  parametres: 'bouton-parametres',
  journal: 'nav-journal',
  formation: 'nav-formation',
  equipe: 'nav-equipe',
  aide: 'nav-aide',
};

/** The way to a screen from the keyboard: the sidebar (or header) on a desktop, the "Plus" drawer on a phone. */
async function allerAuClavier(page: Page, telephone: boolean, ecran: string) {
  if (telephone) {
    const accueil = page.getByTestId('btn-accueil-contextuel');
    if (await accueil.isVisible()) await accueil.press('Enter');
    await page.getByTestId('btn-nav-plus').press('Enter');
    await page.getByTestId('drawer-plus').getByRole('button', { name: ENTREES_TELEPHONE[ecran], exact: true }).press('Enter');
  } else {
    await page.getByTestId(ENTREES_BUREAU[ecran]!).press('Enter');
  }
  await page.locator(`main[data-ecran="${ecran}"] > :not(.zorvel-ctx-bar):not([aria-busy])`).first().waitFor();
}

const titreFenetre = (page: Page) => sonder(() => page.title());

describe('chaque action rend le focus à un élément nommé, jamais au corps de la page', () => {
  it.for([
    { largeur: 1280, hauteur: 800 },
    { largeur: 390, hauteur: 844 },
  ])('$largeur px', { timeout: 180_000 }, async ({ largeur, hauteur }) => {
    const telephone = largeur < 640;
    await avecNavigateur(
      largeur,
      hauteur,
      async (page) => {
        await ouvrirEnProprietaire(page, harnais.url);
        await titreFenetre(page).toBe('Tableau de bord — ZORVEL Farnolt Pro');
        if (!telephone) expect(await page.getByRole('navigation', { name: 'Navigation principale' }).isVisible()).toBe(true);

        // "Charger des exemples": its button goes once the records are there; the total they make takes the focus.
        await page.getByTestId('charger-exemples-accueil').press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'carte-total-fiches', nom: expect.stringMatching(/Total enregistrements\s*15/) });

        // The list: a search, a filter and "Effacer les filtres", each announced; the focus on the search field.
        if (telephone) await page.getByTestId('barre-navigation-bas').getByRole('button').first().press('Enter');
        else await page.getByTestId('nav-module1').press('Enter');
        await page.getByTestId('module-module1').and(page.locator(':not([aria-busy])')).waitFor();
        await titreFenetre(page).toBe('Membres — ZORVEL Farnolt Pro');
        const annonce = page.getByTestId('annonce-resultats-module1');
        expect(await annonce.getAttribute('aria-live')).toBe('polite');
        expect(await annonce.textContent()).toBe('');
        const recherche = page.getByTestId('recherche-module1');
        await recherche.focus();
        await page.keyboard.type('zzz introuvable');
        await sonder(() => annonce.textContent()).toBe('Aucun résultat');
        await page.getByRole('button', { name: 'Effacer les filtres' }).press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'recherche-module1', nom: 'Rechercher dans Membres, Entreprises & Adhésions' });
        await sonder(() => annonce.textContent()).toBe('3 éléments');
        await page.keyboard.type('Kouba');
        await sonder(() => annonce.textContent()).toBe('Aucun résultat');
        await page.keyboard.press('Control+a');
        await page.keyboard.press('Backspace');
        await sonder(() => annonce.textContent()).toBe('3 éléments');
        // A status filter: the count said is the count the list shows.
        await page.getByTestId('filtre-module1').selectOption({ index: 1 });
        const compte = page.locator('.zorvel-mod-compte');
        const dit = async () => {
          const n = Number((await compte.textContent())?.match(/^\d+/)?.[0]);
          return [await annonce.textContent(), n === 0 ? 'Aucun résultat' : `${n} ${n === 1 ? 'élément' : 'éléments'}`];
        };
        await sonder(async () => {
          const [annonceLue, attendue] = await dit();
          return annonceLue === attendue;
        }).toBe(true);
        await page.getByTestId('filtre-module1').selectOption('TOUS');
        await sonder(() => annonce.textContent()).toBe('3 éléments');

        if (telephone) {
          // The row menu names the record as the list does: its card number, never its internal id.
          const bouton = page.getByTestId('btn-actions-ligne-module1').first();
          const nom = (await bouton.getAttribute('aria-label')) ?? '';
          const premiereCellule = (await page.getByTestId('liste-module1').locator('tbody tr').first().locator('td').nth(1).innerText()).replace(/\s*EX$/, '').trim();
          expect(nom).toBe(`Actions pour ${premiereCellule}`);
          expect(nom).not.toMatch(/[0-9a-f]{8}-[0-9a-f]{4}-/);
          await bouton.press('Enter');
          const menu = page.getByRole('dialog', { name: `Actions — ${premiereCellule}` });
          await menu.waitFor();
          expect(await menu.locator('.zorvel-ctx-title').textContent()).toBe(premiereCellule);
          await page.keyboard.press('Escape');
          await menu.waitFor({ state: 'detached' });
          await sonder(() => focus(page)).toMatchObject({ nom: `Actions pour ${premiereCellule}` });
        }

        // A refused save: one summary announced, each field named by its error.
        await page.getByTestId('ajouter-module1').press('Enter');
        await page.getByTestId('bouton-enregistrer').press('Enter');
        const resume = page.getByTestId('resume-erreurs-formulaire');
        await resume.waitFor();
        expect(await resume.getAttribute('role')).toBe('alert');
        expect(await page.locator('form [role="alert"]').count()).toBe(1);
        expect(await resume.textContent()).toMatch(/^Enregistrement impossible : \d+ champs à corriger\./);
        const decrit = await page.getByTestId('champ-num_membre').evaluate((e) =>
          (e.getAttribute('aria-describedby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent ?? '').join(' | '),
        );
        expect(decrit).toContain('Le champ « N° carte membre » est obligatoire.');
        await sonder(() => focus(page)).toMatchObject({ testId: 'champ-num_membre' });

        // The form changed, then another screen asked: Escape on "Quitter le formulaire en cours" gives the
        // focus back to the control that asked.
        await page.keyboard.type('M-9');
        // On a phone the way to another screen is the header's "Modules" drawer, which closes as it asks.
        if (telephone) {
          await page.getByTestId('bouton-menu-mobile').press('Enter');
          await page.getByTestId('drawer-modules').getByRole('button', { name: 'Formation', exact: true }).press('Enter');
        } else {
          await page.getByTestId('nav-journal').press('Enter');
        }
        const garde = page.getByRole('dialog', { name: 'Quitter le formulaire en cours' });
        await garde.waitFor();
        await page.keyboard.press('Escape');
        await garde.waitFor({ state: 'detached' });
        await sonder(() => focus(page)).toMatchObject(telephone ? { testId: 'bouton-menu-mobile' } : { testId: 'nav-journal' });
        await focusNomme(page);
        await page.getByTestId('btn-retour-vue-module').press('Enter');
        await page.getByTestId('btn-abandonner-saisie').press('Enter');
        await page.getByTestId('ajouter-module1').waitFor();

        // "Fermer" on the save message: the list's heading.
        await page.getByTestId('ajouter-module1').press('Enter');
        await page.getByTestId('champ-num_membre').fill('M-7');
        await page.getByTestId('champ-nom_entrepreneur').fill('Awa Kouba');
        await page.getByTestId('champ-entreprise_activite').fill('Kouba Sarl');
        await page.getByTestId('champ-quartier_ville').fill('Poto-Poto');
        await page.getByTestId('champ-telephone_membre').fill('06 000 00 00');
        await page.getByTestId('champ-cotisation_annuelle').fill('60000');
        await page.getByTestId('bouton-enregistrer').press('Enter');
        await page.getByTestId('message-info-module').getByRole('button', { name: 'Fermer le message' }).press('Enter');
        await sonder(() => focus(page)).toMatchObject({ balise: 'h2', nom: 'Membres, Entreprises & Adhésions' });

        // The viewer's orientation group answers the arrow keys and is one stop for Tab.
        if (telephone) {
          await page.getByTestId('btn-actions-ligne-module1').first().press('Enter');
          await page.getByTestId('action-pdf-ligne-module1').press('Enter');
        } else {
          await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir', exact: true }).first().press('Enter');
          await page.getByTestId('pdf-module1').press('Enter');
        }
        const feuille = page.getByTestId('apercu-feuille-a4');
        await feuille.waitFor();
        const portrait = page.getByTestId('orientation-apercu-portrait');
        const avant = await feuille.getAttribute('data-orientation');
        const choisi = avant === 'landscape' ? page.getByTestId('orientation-apercu-landscape') : portrait;
        // On a phone the orientation waits behind "Options".
        if (telephone) await page.getByTestId('doc-outils-mobile').press('Enter');
        expect(await page.getByRole('radiogroup', { name: 'Orientation A4' }).locator('[tabindex="0"]').count()).toBe(1);
        await choisi.focus();
        await page.keyboard.press('ArrowRight');
        await sonder(() => feuille.getAttribute('data-orientation')).toBe(avant === 'landscape' ? 'portrait' : 'landscape');
        await sonder(() => focus(page)).toMatchObject({ testId: avant === 'landscape' ? 'orientation-apercu-portrait' : 'orientation-apercu-landscape' });
        await page.keyboard.press('ArrowLeft');
        await sonder(() => feuille.getAttribute('data-orientation')).toBe(avant);
        await page.keyboard.press('Escape');
        await feuille.waitFor({ state: 'detached' });
        await focusNomme(page);

        // "Vérifier l'intégrité": the button waits, then the result takes the focus.
        await allerAuClavier(page, telephone, 'journal');
        await titreFenetre(page).toBe("Journal d'audit SHA-256 — ZORVEL Farnolt Pro");
        await page.getByTestId('btn-verifier-journal').press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'resultat-journal', nom: expect.stringMatching(/^Chaîne SHA-256 intacte/) });

        // The training: "Passer l'évaluation" brings the first question into view and focuses it;
        // "Corriger et noter" focuses the mark; "Fermer" the screen's heading.
        await allerAuClavier(page, telephone, 'formation');
        // The five cards' like-named buttons are each described by their module.
        const descriptions = await page.evaluate(() =>
          [...document.querySelectorAll('[data-testid^="evaluer-module"]')].map((b) => document.getElementById(b.getAttribute('aria-describedby') ?? '')?.textContent),
        );
        expect(new Set(descriptions).size).toBe(5);
        expect(descriptions).not.toContain(undefined);
        await page.getByTestId('evaluer-module1').press('Enter');
        await sonder(() => focus(page)).toMatchObject({ balise: 'input', nom: expect.stringMatching(/\S/) });
        expect(await page.evaluate(() => document.activeElement?.closest('fieldset')?.querySelector('legend')?.textContent)).toMatch(/^Question 1\/5/);
        await page.keyboard.press('Space');
        for (let q = 2; q <= 5; q++) {
          await page.keyboard.press('Tab');
          await page.keyboard.press('Space');
        }
        await page.getByTestId('soumettre-quiz-formation').press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'message-formation', nom: expect.stringMatching(/\/20/) });
        await page.getByTestId('message-formation').getByRole('button', { name: 'Fermer' }).press('Enter');
        await sonder(() => focus(page)).toMatchObject({ balise: 'h2', nom: expect.stringMatching(/^Formation officielle/) });
        // "Annuler" closes the quiz: back to the button that opened it.
        await page.getByTestId('evaluer-module2').press('Enter');
        await page.getByTestId('quiz-formation').getByRole('button', { name: 'Annuler' }).press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'evaluer-module2' });

        // The encrypted backup: Tab goes round the dialog, Escape closes it from its buttons, and the
        // focus goes back to the button that opened it.
        await allerAuClavier(page, telephone, 'parametres');
        await page.getByTestId('btn-exporter-sauvegarde').press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'input-phrase-sauvegarde' });
        const tour: string[] = [];
        for (let i = 0; i < 4; i++) {
          await page.keyboard.press('Tab');
          tour.push((await focusNomme(page)).nom);
        }
        expect(tour).toEqual(['Annuler', 'Chiffrer et enregistrer', 'Phrase secrète *', 'Annuler']);
        await page.keyboard.press('Escape');
        await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached' });
        await sonder(() => focus(page)).toMatchObject({ testId: 'btn-exporter-sauvegarde' });
        // A backup made: its button gets the keyboard back, in sight (the outcome is said by the message
        // box). Opened by a click that leaves the focus on the page's body, as WebKit's does, and
        // confirmed by a click on the button that waits while the file is made.
        await page.evaluate(() => {
          (document.activeElement as HTMLElement | null)?.blur();
          document.querySelector<HTMLElement>('[data-testid="btn-exporter-sauvegarde"]')!.click();
        });
        await page.getByTestId('input-phrase-sauvegarde').fill('phrase secrète du club');
        await page.getByTestId('confirmer-sauvegarde').click();
        await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached', timeout: 30_000 });
        expect(await page.getByTestId('message-parametres').evaluate((m) => m.closest('[role="status"]') !== null)).toBe(true);
        expect(await page.getByTestId('message-parametres').textContent()).toContain('Sauvegarde chiffrée AES-256-GCM créée.');
        // Once the page's last guard of the focus has had its turn (a frame, then a task), the focus is still there.
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(r), 0))));
        expect(await focus(page)).toMatchObject({ testId: 'btn-exporter-sauvegarde' });
        expect(await focusEntierementVisible(page, 'main', '.zorvel-header')).toBe(true);

        // A conflict waiting since the last session: Escape puts it off, and the focus is not lost.
        // A collaborator whose identifier is one long word: the accounts table no longer fits a phone.
        await ecrireLigne(page, 'comptes', {
          id: 'id-long',
          identifiant: 'aminata.koubemba-nkounkou',
          nom_affiche: 'aminata',
          nom_complet: 'Aminata Koubemba-Nkounkou',
          role: 'gestionnaire',
          sel_hex: '00'.repeat(16),
          pin_hash_hex: '00'.repeat(32),
          actif: true,
          cree_le: '2026-01-01T00:00:00.000Z',
        });
        await ecrireLigne(page, 'meta', {
          cle: 'conflits_en_attente',
          valeur: [
            {
              table: 'membres_farnolt',
              id: 'id-conflit',
              source: 'wifi',
              // A link is one word that cannot wrap: the comparison scrolls sideways on a phone; ten
              // fields make it taller than the phone's screen.
              local: {
                id: 'id-conflit',
                num_membre: 'M-1',
                date_adhesion: '01/02/2026',
                nom_entrepreneur: 'Awa Kouba',
                entreprise_activite: 'Kouba Couture et Confection SARL',
                secteur_membre: 'Artisanat',
                quartier_ville: 'Poto-Poto',
                telephone_membre: '+242 06 123 45 67',
                cotisation_annuelle: 60000,
                statut: 'Membre actif à jour',
                observations: 'https://kouba-entreprises.cg/adhesions/2026',
                version_enregistrement: 2,
              },
              distant: {
                id: 'id-conflit',
                num_membre: 'M-1',
                date_adhesion: '03/02/2026',
                nom_entrepreneur: 'Awa Kouba-Nkounkou',
                entreprise_activite: 'Kouba Couture, Confection et Broderie',
                secteur_membre: 'Artisanat',
                quartier_ville: 'Moungali',
                telephone_membre: '+242 05 765 43 21',
                cotisation_annuelle: 65000,
                statut: 'Membre actif à jour',
                observations: 'https://kouba-entreprises.cg/cotisations/2026',
                version_enregistrement: 3,
              },
            },
          ],
        });
        await page.reload();
        const conflit = page.getByTestId('modal-conflits-sync');
        await conflit.waitFor({ timeout: 30_000 });
        await sonder(() => page.evaluate(() => document.activeElement?.closest('[data-testid="modal-conflits-sync"]') !== null)).toBe(true);
        if (telephone) {
          // Its table scrolls sideways at a phone's width: a named stop of the dialog's Tab cycle.
          const zone = conflit.getByRole('region', { name: 'Comparaison des deux versions' });
          for (let i = 0; i < 6 && !(await zone.evaluate((e) => e === document.activeElement)); i++) await page.keyboard.press('Tab');
          expect(await zone.evaluate((e) => e === document.activeElement)).toBe(true);
          // Scrolled to its end, the comparison shows the third column's heading whole inside its frame.
          const entete = await zone.evaluate((w) => {
            w.scrollLeft = w.scrollWidth;
            const r = w.querySelectorAll('thead th')[2]!.getBoundingClientRect();
            const b = w.getBoundingClientRect();
            return { deborde: w.scrollWidth > w.clientWidth, entier: r.left >= b.left - 0.5 && r.right <= b.right + 0.5 };
          });
          expect(entete).toEqual({ deborde: true, entier: true });
          // The sheet is taller than the screen and scrolls; its three buttons are each reached by Tab
          // and then stand whole on the screen; the two choices are in sight wherever the sheet stands.
          const visibles = () =>
            conflit.evaluate((d) => {
              const feuille = d.querySelector('.zorvel-modal-sheet')!.getBoundingClientRect();
              return [...d.querySelectorAll('button')].map((b) => {
                const r = b.getBoundingClientRect();
                const entier = r.height > 0 && r.top >= Math.max(0, feuille.top) - 0.5 && r.bottom <= Math.min(innerHeight, feuille.bottom) + 0.5;
                return `${b.textContent!.trim()} : ${entier ? 'visible' : 'caché'}`;
              });
            });
          expect(await conflit.locator('.zorvel-modal-sheet').evaluate((f) => f.scrollHeight > f.clientHeight)).toBe(true);
          await conflit.locator('.zorvel-modal-sheet').evaluate((f) => f.scrollTo(0, 0));
          expect(await visibles()).toEqual(['Reporter : visible', 'Prendre la version distante : visible', 'Garder ma version locale : visible']);
          await page.screenshot({ path: 'e2e/captures/conflit-390.png' });
          await conflit.locator('.zorvel-modal-sheet').evaluate((f) => f.scrollTo(0, f.scrollHeight));
          expect((await visibles()).slice(1)).toEqual(['Prendre la version distante : visible', 'Garder ma version locale : visible']);
          const atteints = new Set<string>();
          for (let i = 0; i < 8; i++) {
            await page.keyboard.press('Tab');
            const f = await focus(page);
            if (f.balise === 'button') {
              const etat = (await visibles()).find((v) => v.startsWith(f.nom));
              if (etat) atteints.add(etat);
            }
          }
          expect([...atteints].sort()).toEqual(['Garder ma version locale : visible', 'Prendre la version distante : visible', 'Reporter : visible']);
        }
        await page.keyboard.press('Escape');
        await conflit.waitFor({ state: 'detached' });
        await focusNomme(page);

        // The team's accounts: at a phone's width the table scrolls sideways; the keyboard reaches it, named.
        await allerAuClavier(page, telephone, 'equipe');
        const comptes = page.getByRole('region', { name: "Tableau des comptes de l'équipe" });
        if (telephone) {
          await comptes.focus();
          await page.keyboard.press('ArrowRight');
          await page.keyboard.press('ArrowRight');
          await sonder(() => comptes.evaluate((e) => e.scrollLeft)).toBeGreaterThan(0);
        } else {
          expect(await comptes.count()).toBe(0); // wide enough: no stop for the keyboard
        }

        // The gates: a main region each, and the window named after it.
        await page.getByTestId('bouton-verrouiller').press('Enter');
        await page.getByTestId('porte-verrouillage').waitFor();
        expect(await page.getByRole('main').count()).toBe(1);
        await titreFenetre(page).toBe('Session verrouillée — ZORVEL Farnolt Pro');
      },
      telephone,
    );
  });

  it('un toucher sur « Passer l’évaluation » à 390 × 844 amène la question 1 dans la fenêtre', async () => {
    await avecNavigateur(
      390,
      844,
      async (page) => {
        await ouvrirEnProprietaire(page, harnais.url);
        await page.getByTestId('btn-nav-plus').tap();
        await page.getByTestId('drawer-plus').getByRole('button', { name: 'Formation', exact: true }).tap();
        // The last module's button: the quiz opens far above it.
        await page.getByTestId('evaluer-module5').scrollIntoViewIfNeeded();
        await page.getByTestId('evaluer-module5').tap();
        const question = page.getByTestId('quiz-formation').locator('fieldset').first();
        await sonder(() =>
          question.evaluate((e) => {
            const r = e.getBoundingClientRect();
            // Below the header and the context bar, above the window's bottom.
            const haut = document.querySelector('.zorvel-ctx-bar')!.getBoundingClientRect().bottom;
            return r.top >= haut && r.bottom <= window.innerHeight;
          }),
        ).toBe(true);
        expect(await question.evaluate((e) => e.contains(document.activeElement))).toBe(true);
      },
      true,
    );
  });
});

describe('une action qui retire ou désactive le contrôle focalisé ne perd pas le focus', () => {
  it.for([
    { largeur: 1280, hauteur: 800 },
    { largeur: 390, hauteur: 844 },
  ])('$largeur px : suppression depuis la liste, boutons qui attendent, message fermé, bannière quittée, dernière page du visualiseur, calendrier refermé', { timeout: 120_000 }, async ({ largeur, hauteur }) => {
    const telephone = largeur < 640;
    await avecNavigateur(
      largeur,
      hauteur,
      async (page) => {
        await ouvrirEnProprietaire(page, harnais.url);
        await page.getByTestId('charger-exemples-accueil').press('Enter');
        await page.getByTestId('kpi-total-fiches').filter({ hasNotText: /^0$/ }).waitFor();

        // A deletion confirmed from the list: the row and what opened the dialog are gone; the
        // message that says what was deleted takes the focus.
        if (telephone) await page.getByTestId('barre-navigation-bas').getByRole('button').first().press('Enter');
        else await page.getByTestId('nav-module1').press('Enter');
        await page.getByTestId('module-module1').and(page.locator(':not([aria-busy])')).waitFor();
        if (telephone) {
          await page.getByTestId('btn-actions-ligne-module1').first().press('Enter');
          await page.getByTestId('menu-actions-ligne-module1').getByRole('button', { name: 'Supprimer' }).press('Enter');
        } else {
          await page.getByTestId('liste-module1').locator('tbody input[type="checkbox"]').first().press('Space');
          await page.getByRole('button', { name: 'Supprimer (1)' }).press('Enter');
        }
        await page.getByTestId('confirmer-suppression').press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'message-info-module', nom: expect.stringContaining('supprimé(s) définitivement') });

        // Buttons disabled while their work runs take the focus back once it is done.
        await allerAuClavier(page, telephone, 'parametres');
        await page.getByTestId('btn-sauver-structure').press('Enter');
        await page.getByTestId('message-parametres').waitFor();
        await sonder(() => focus(page)).toMatchObject({ testId: 'btn-sauver-structure' });
        // The settings' message closed: the screen's heading (or its main area), never the body.
        await page.getByTestId('message-parametres').getByRole('button').first().press('Enter');
        await page.getByTestId('message-parametres').waitFor({ state: 'detached' });
        await sonder(() => focus(page)).not.toMatchObject({ balise: 'body' });
        await focusNomme(page);

        await page.getByTestId('param-ouvrir-mises-a-jour').press('Enter');
        await page.getByTestId('btn-verifier-mises-a-jour').press('Enter');
        await page.getByTestId('statut-verification-maj').waitFor();
        await sonder(() => focus(page)).toMatchObject({ testId: 'btn-verifier-mises-a-jour' });

        await allerAuClavier(page, telephone, 'equipe');
        await page.getByTestId('collab-nom').fill('Brice Mavoungou');
        await page.getByTestId('btn-creer-collab').press('Enter');
        await page.getByTestId('code-invitation-genere').waitFor();
        await sonder(() => focus(page)).toMatchObject({ testId: 'btn-creer-collab' });

        // The viewer's "Suiv." disabled on the last page: the focus stays in the viewer, on "Préc.".
        // Twenty more members make the list's report two pages long.
        await ecrireLignes(
          page,
          'membres_farnolt',
          Array.from({ length: 20 }, (_, i) => ({
            id: `id-page-${i}`,
            op_uuid: `op-page-${i}`,
            version_enregistrement: 1,
            cree_le: '2026-01-01T00:00:00.000Z',
            modifie_le: '2026-01-01T00:00:00.000Z',
            est_formation: false,
            est_exemple: false,
            num_membre: `VLN-2026-${String(i + 100)}`,
            nom_entrepreneur: `Membre ${i + 1}`,
            cotisation_annuelle: 60000,
          })),
        );
        if (telephone) {
          const accueil = page.getByTestId('btn-accueil-contextuel');
          if (await accueil.isVisible()) await accueil.press('Enter');
          await page.getByTestId('barre-navigation-bas').getByRole('button').first().press('Enter');
          await page.getByTestId('module-module1').and(page.locator(':not([aria-busy])')).waitFor();
          await page.getByTestId('btn-outils-mobile').press('Enter');
          await page.getByTestId('pdf-liste-mobile-module1').press('Enter');
        } else {
          await page.getByTestId('nav-module1').press('Enter');
          await page.getByTestId('module-module1').and(page.locator(':not([aria-busy])')).waitFor();
          await page.getByTestId('apercu-module1').press('Enter');
        }
        const suivante = page.getByTestId('doc-page-suiv');
        await sonder(() => page.getByTestId('doc-page-ind').textContent()).toMatch(/^Page 1 sur [2-9]/);
        await suivante.focus();
        while (await suivante.isEnabled()) await page.keyboard.press('Enter');
        await sonder(() => focus(page)).toMatchObject({ testId: 'doc-page-prec' });
        await page.keyboard.press('Escape');
        await page.getByTestId('apercu-feuille-a4').waitFor({ state: 'detached' });

        // The training banner's button goes with the banner: the screen's heading.
        await allerAuClavier(page, telephone, 'formation');
        await page.getByRole('button', { name: "S'entraîner en mode formation" }).first().press('Enter');
        await page.getByTestId('btn-quitter-formation').press('Enter');
        await page.getByTestId('banniere-formation').waitFor({ state: 'detached' });
        await sonder(() => focus(page)).toMatchObject({ balise: 'h2' });

        // A form's calendar: a day chosen, or Escape, gives the keyboard back to the calendar's button;
        // each day is named with its month and year.
        await page.getByTestId('ajouter-module1').press('Enter');
        const calendrier = page.getByTestId('calendrier-date_adhesion');
        await calendrier.press('Enter');
        const jour = page.getByTestId('calendrier-popover-date_adhesion').getByRole('button', { name: /^12 [a-zéû]+ \d{4}$/ });
        await jour.focus();
        await page.keyboard.press('Enter');
        await page.getByTestId('calendrier-popover-date_adhesion').waitFor({ state: 'detached' });
        await sonder(() => focus(page)).toMatchObject({ testId: 'calendrier-date_adhesion' });
        expect(await page.getByTestId('champ-date_adhesion').inputValue()).toMatch(/^12\//);
        await calendrier.press('Enter');
        await page.getByTestId('cal-mois-date_adhesion').focus();
        await page.keyboard.press('Escape');
        await page.getByTestId('calendrier-popover-date_adhesion').waitFor({ state: 'detached' });
        await sonder(() => focus(page)).toMatchObject({ testId: 'calendrier-date_adhesion' });
      },
      telephone,
    );
  });
});

describe('la fenêtre de bureau (WebKitGTK) : la sauvegarde chiffrée garde le clavier', () => {
  const aNettoyer: Array<() => void | Promise<void>> = [];
  afterEach(async () => {
    while (aNettoyer.length > 0) await aNettoyer.pop()!();
  });

  it.skipIf(!existsSync(PROGRAMME_ESSAI))('Tab tourne dans la boîte, Échap la ferme de partout et rend le focus au bouton ; une sauvegarde faite au pointeur aussi', async () => {
    const donnees = mkdtempSync(join(tmpdir(), 'zorvel-clavier-fenetre-'));
    aNettoyer.push(() => rmSync(donnees, { recursive: true, force: true }));
    const x = await demarrerXvfb();
    aNettoyer.push(x.arreter);
    const f = ouvrirFenetre({ display: x.display, donnees });
    aNettoyer.push(f.fermer);
    const actif = `const a = document.activeElement;
      return { testId: a?.getAttribute('data-testid') ?? '', nom: (a?.getAttribute('aria-label') || (a?.labels?.[0]?.textContent) || a?.textContent || '').trim(), balise: a?.tagName.toLowerCase() ?? '' };`;
    await f.executer(`
      await trouver('champ-pin', 45000);
      await remplir('champ-pin', '123456');
      await attendre(50);
      el('bouton-creer-proprietaire').click();
      await trouver('cadre-application', 30000);
      el('bouton-parametres').click();
      (await trouver('btn-exporter-sauvegarde')).focus();
      return true;`);
    await f.taper('Return');
    expect(await f.executer(`await trouver('input-phrase-sauvegarde'); await attendre(100); ${actif}`)).toMatchObject({ testId: 'input-phrase-sauvegarde' });
    // A key reaches the page in its own time: each read waits until the focus has left where it was.
    const deplacer = async (touche: string) => {
      await f.executer(`window.focusAvant = document.activeElement; return true;`);
      await f.taper(touche);
      return (await f.executer<{ nom: string }>(`await jusqua(() => document.activeElement !== window.focusAvant, 'focus déplacé'); ${actif}`)).nom;
    };
    const tour = [];
    for (let i = 0; i < 4; i++) tour.push(await deplacer('Tab'));
    expect(tour).toEqual(['Annuler', 'Chiffrer et enregistrer', 'Phrase secrète *', 'Annuler']);
    await deplacer('shift+Tab');
    expect(await deplacer('shift+Tab')).toBe('Chiffrer et enregistrer');
    // A click on the dialog's text, then Escape: the dialog still hears it.
    await f.executer(`el('modal-sauvegarde').querySelector('p').dispatchEvent(new MouseEvent('mousedown', { bubbles: true })); el('modal-sauvegarde').focus(); return true;`);
    await f.taper('Escape');
    expect(
      await f.executer(`
        await jusqua(() => el('modal-sauvegarde') === null, 'boîte fermée');
        await attendre(100);
        ${actif}`),
    ).toMatchObject({ testId: 'btn-exporter-sauvegarde', balise: 'button' });
    // A backup made with the pointer, which leaves no focus on a clicked button here: the keyboard
    // comes back to « Exporter sauvegarde » all the same.
    expect(
      await f.executer(`
        document.activeElement?.blur();
        el('btn-exporter-sauvegarde').click();
        await remplir('input-phrase-sauvegarde', 'phrase secrète du club');
        el('confirmer-sauvegarde').click();
        await jusqua(() => el('modal-sauvegarde') === null, 'sauvegarde faite', 60000);
        await jusqua(() => el('message-parametres'), 'message');
        await new Promise((r) => requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(r), 0)));
        ${actif}`),
    ).toMatchObject({ testId: 'btn-exporter-sauvegarde', balise: 'button' });
  }, 180_000);
});
