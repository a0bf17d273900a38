// The application's IndexedDB database seen from a test, without the application's code: rows read
// and seeded through the browser's own API, and the audit journal's hash chain checked in Node. For
// tests of the built application, whose store is not reachable from the page.
import { createHash } from 'node:crypto';
import type { Page } from 'playwright-core';
import { identiteApplication } from '../../web/identite';
import { nomBase } from '../../web/store/schema';

export const NOM_BASE = nomBase(identiteApplication.identifiantPaquet);

type Ligne = Record<string, unknown>;

/** Every row of a table, in key order. */
export function lireTable(page: Page, table: string): Promise<Ligne[]> {
  return page.evaluate(
    ({ base, table }) =>
      new Promise<Ligne[]>((accepter, refuser) => {
        const ouverture = indexedDB.open(base);
        ouverture.onerror = () => refuser(ouverture.error);
        ouverture.onsuccess = () => {
          const bd = ouverture.result;
          const lecture = bd.transaction(table, 'readonly').objectStore(table).getAll();
          lecture.onsuccess = () => {
            bd.close();
            accepter(lecture.result as Ligne[]);
          };
          lecture.onerror = () => refuser(lecture.error);
        };
      }),
    { base: NOM_BASE, table },
  );
}

/** Puts rows as they are, in one transaction (a seed: no version, no journal entry). */
export function ecrireLignes(page: Page, table: string, lignes: Ligne[]): Promise<void> {
  return page.evaluate(
    ({ base, table, lignes }) =>
      new Promise<void>((accepter, refuser) => {
        const ouverture = indexedDB.open(base);
        ouverture.onerror = () => refuser(ouverture.error);
        ouverture.onsuccess = () => {
          const bd = ouverture.result;
          const tx = bd.transaction(table, 'readwrite');
          const magasin = tx.objectStore(table);
          for (const l of lignes) magasin.put(l);
          tx.oncomplete = () => {
            bd.close();
            accepter();
          };
          tx.onerror = () => refuser(tx.error);
        };
      }),
    { base: NOM_BASE, table, lignes },
  );
}

/** The journal in chain order, checked link by link: each entry's hash over its six fields, each link to the one before. */
export function chaineJournal(entrees: Ligne[]): { intact: boolean; ordre: Ligne[] } {
  const parPrecedent = new Map(entrees.map((e) => [e.hash_precedent, e]));
  const ordre: Ligne[] = [];
  let precedent = '0'.repeat(64);
  for (let e = parPrecedent.get(precedent); e; e = parPrecedent.get(precedent)) {
    const texte = [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
    if (createHash('sha256').update(texte, 'utf8').digest('hex') !== e.hash_courant) return { intact: false, ordre };
    ordre.push(e);
    precedent = String(e.hash_courant);
  }
  return { intact: ordre.length === entrees.length, ordre };
}
