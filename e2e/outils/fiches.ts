// Writes records in a page that exposes the store as `window.magasin` (the record screen's test
// page), through the store's own writer, as the screen's saves do.
import type { Page } from 'playwright-core';

export type FicheEssai = Record<string, unknown>;

export function ecrireFiches(page: Page, table: string, fiches: FicheEssai[]): Promise<void> {
  return page.evaluate(
    async ({ table, fiches }) => {
      const magasin = (window as unknown as { magasin: { enregistrerFiche(t: string, f: unknown, u: string): Promise<unknown> } }).magasin;
      for (const f of fiches) await magasin.enregistrerFiche(table, f, 'test');
    },
    { table, fiches },
  );
}
