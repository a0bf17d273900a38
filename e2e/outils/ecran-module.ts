// Drives the record screen's test page (e2e/pages/ecran-module.tsx): the props the root would give
// it, entering a module afresh, and records written in the page through the store.
import type { Page } from 'playwright-core';
import type { ReglagesPage } from '../pages/ecran-module';

export type FicheEssai = Record<string, unknown>;

export function piloteEcranModule(page: () => Page) {
  /** Gives the mounted screen these props, as the root does when its state changes. */
  const afficher = (reglages: Partial<ReglagesPage>) => page().evaluate((r) => window.ecranTest.afficher(r), reglages);

  /** Leaves the record screen for another screen, then opens it on this module: a fresh load. */
  async function entrer(moduleId: string, reglages: Partial<ReglagesPage> = {}) {
    await afficher({ moduleId: 'accueil' });
    await page().locator('section[data-testid^="module-"]').waitFor({ state: 'detached' });
    await afficher({ ...reglages, moduleId });
    await page().getByTestId(`module-${moduleId}`).waitFor();
  }

  const ecrire = (table: string, fiches: FicheEssai[]) =>
    page().evaluate(
      async ({ table, fiches }) => {
        for (const f of fiches) await window.magasin.enregistrerFiche(table, f, 'test');
      },
      { table, fiches },
    );

  return { afficher, entrer, ecrire };
}
