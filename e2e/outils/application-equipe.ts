// The whole application on the Équipe tests' page (e2e/pages/equipe.html, the real root): a device
// whose accounts are seeded and whose owner is unlocked, and the way to the Équipe screen from the
// side bar (desktop) or the drawer (phone).
import type { Page } from 'playwright-core';

export interface CompteSeme {
  id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  actif?: boolean;
  premier_acces?: boolean;
}

/** Opens the application, stores the accounts and reloads it unlocked as `uid`. */
export async function ouvrirApplicationEquipe(page: Page, urlBase: string, comptes: CompteSeme[], uid: string): Promise<void> {
  await page.goto(`${urlBase}/e2e/pages/equipe.html`);
  await page.getByTestId('porte-assistant').waitFor({ timeout: 30_000 });
  await page.evaluate(
    async ({ comptes, uid }) => {
      await window.equipe.magasin.baseLocale.comptes.bulkPut(
        comptes.map((c) => ({ nom_affiche: c.identifiant, actif: true, sel_hex: '00', pin_hash_hex: '00', cree_le: '', ...c })),
      );
      sessionStorage.setItem('zorvel-session-uid', uid);
    },
    { comptes, uid },
  );
  await page.reload();
  await page.getByTestId('cadre-application').waitFor({ timeout: 30_000 });
}

/** Opens the Équipe screen as a user would at the window's width. */
export async function allerEquipe(page: Page): Promise<void> {
  const barre = page.getByTestId('nav-equipe');
  if (await barre.isVisible()) await barre.click();
  else {
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').getByText('Équipe & Wi-Fi', { exact: true }).click();
  }
  await page.getByTestId('ecran-equipe').waitFor({ timeout: 30_000 });
}
