// A test that runs many tests inside it (a vitest in a network namespace, a scripted scenario) tells
// the closing line of `make test` what it ran, so that each inner test counts, and each skipped one
// is named (scripts/bilan-tests.mjs). Only when scripts/test-all asks, through ZORVEL_BILAN_INTERIEUR.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect } from 'vitest';

export function dossierBilanInterieur(): string | null {
  return process.env.ZORVEL_BILAN_INTERIEUR || null;
}

/**
 * Records, for the current test, either its inner counts (`bilan`) or the path of the inner
 * vitest's own JSON report (`rapport`).
 */
export function ecrireBilanInterieur(contenu: { bilan: { passes: number; echecs: number; sautes: string[] } } | { rapport: string }): void {
  const dossier = dossierBilanInterieur();
  if (!dossier) return;
  const { testPath, currentTestName } = expect.getState();
  mkdirSync(dossier, { recursive: true });
  const nom = `${String(testPath)}-${String(currentTestName)}`.replace(/[^A-Za-z0-9]+/g, '-').slice(-180);
  writeFileSync(join(dossier, `${nom}.bilan.json`), JSON.stringify({ fichier: testPath, test: currentTestName, ...contenu }));
}
