import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerViteDev, type ServeurDev } from './outils/vite-dev';

let serveur: ServeurDev;
let nav: Navigateur;
beforeAll(async () => {
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium({ largeur: 480, hauteur: 640 });
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

const ID = 'date_rencontre';
const champ = () => nav.page.getByTestId(`champ-${ID}`);
const popover = () => nav.page.getByTestId(`calendrier-popover-${ID}`);

async function charger(valeur = '') {
  await nav.page.goto(`${serveur.url}/e2e/pages/champ-date.html?valeur=${encodeURIComponent(valeur)}`);
  await champ().waitFor({ timeout: 30_000 });
}

describe('champ de date dans Chromium', () => {
  beforeEach(async () => charger());

  it('masque la frappe touche par touche et signale le jour 00', async () => {
    await champ().click();
    const vus: string[] = [];
    for (const touche of '2011x2026') {
      await nav.page.keyboard.press(touche);
      vus.push(await champ().inputValue());
    }
    expect(vus).toEqual(['2', '20', '20/1', '20/11', '20/11', '20/11/2', '20/11/20', '20/11/202', '20/11/2026']);
    for (let i = 0; i < 4; i++) await nav.page.keyboard.press('Backspace');
    expect(await champ().inputValue()).toBe('20/11');
    // Deleting the "/" itself: the mask puts it back.
    await nav.page.keyboard.press('ArrowLeft');
    await nav.page.keyboard.press('ArrowLeft');
    await nav.page.keyboard.press('Backspace');
    expect(await champ().inputValue()).toBe('20/11');

    await champ().fill('');
    await champ().pressSequentially('00');
    expect(await nav.page.getByTestId(`erreur-date-${ID}`).textContent()).toBe(
      'Le jour doit être compris entre 01 et 31.',
    );
    expect(await champ().getAttribute('aria-invalid')).toBe('true');
  });

  it('sélectionne un segment au double clic', async () => {
    await champ().pressSequentially('20112026');
    const selection = () => champ().evaluate((e: HTMLInputElement) => [e.selectionStart, e.selectionEnd]);
    const largeur = (await champ().boundingBox())!.width;
    // Past the end of the text the caret is after the year; at the left edge it is in the day.
    await champ().dblclick({ position: { x: largeur - 20, y: 10 } });
    expect(await selection()).toEqual([6, 10]);
    await champ().dblclick({ position: { x: 10, y: 10 } });
    expect(await selection()).toEqual([0, 2]);
  });
});

describe('calendrier dans Chromium', () => {
  it('montre mars 2026 à partir du lundi, écrit le jour cliqué et se ferme', async () => {
    await charger('15/03/2026');
    await nav.page.getByTestId(`calendrier-${ID}`).click();
    await popover().waitFor();
    expect(await popover().locator('.zorvel-cal-empty').count()).toBe(6);
    expect(await popover().locator('.zorvel-cal-day').count()).toBe(31);
    // The 1st sits in the seventh column, under "Di".
    const [tete, premier] = await Promise.all([
      popover().locator('.zorvel-cal-weekdays span').nth(6).boundingBox(),
      popover().locator('.zorvel-cal-day').first().boundingBox(),
    ]);
    expect(Math.abs(tete!.x + tete!.width / 2 - (premier!.x + premier!.width / 2))).toBeLessThan(2);
    await nav.page.screenshot({ path: 'e2e/captures/champ-date-calendrier.png' });

    await popover().locator('.zorvel-cal-day', { hasText: /^28$/ }).click();
    expect(await champ().inputValue()).toBe('28/03/2026');
    expect(await nav.page.getByTestId('valeur').textContent()).toBe('28/03/2026');
    expect(await popover().count()).toBe(0);
  });

  it('se ferme sur Échap, sur « zorvel-back-cal » et sur un clic dehors', async () => {
    await charger('15/03/2026');
    const bouton = nav.page.getByTestId(`calendrier-${ID}`);
    const fermetures: [string, () => Promise<unknown>][] = [
      ['Échap', () => nav.page.keyboard.press('Escape')],
      ['retour', () => nav.page.evaluate(() => window.dispatchEvent(new Event('zorvel-back-cal')))],
      ['clic dehors', () => nav.page.getByTestId('ailleurs').click()],
    ];
    for (const [nom, fermer] of fermetures) {
      await bouton.click();
      await popover().waitFor();
      await fermer();
      await expect.poll(() => popover().count(), { message: nom }).toBe(0);
    }
  });

  it('ouvre une date de 1905 sur 1905 et bute sur 1920 avec « -10a »', async () => {
    await charger('07/09/1905');
    await nav.page.getByTestId(`calendrier-${ID}`).click();
    const annee = nav.page.getByTestId(`cal-annee-${ID}`);
    expect(await annee.inputValue()).toBe('1905');
    await annee.selectOption('1925');
    await nav.page.getByTestId(`cal-decennie-moins-${ID}`).click();
    expect(await annee.inputValue()).toBe('1920');
  });
});
