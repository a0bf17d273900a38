// Runs one of the scripted peers of this folder against the native harness, inside a network
// namespace of its own (unshare -n), and hands back the steps it printed once it passed.
import { expect } from 'vitest';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { cheminHarnais } from '../outils/harnais';

export function jouerScenario(script: string): string[] {
  const chemin = fileURLToPath(new URL(`./${script}`, import.meta.url));
  const sortie = spawnSync('unshare', ['-n', process.execPath, chemin, cheminHarnais()], {
    encoding: 'utf8',
    timeout: 55_000,
  });
  if (sortie.error) throw sortie.error;
  expect(sortie.stderr + sortie.stdout).not.toMatch(/AssertionError|Error:/);
  expect(sortie.status).toBe(0);
  return sortie.stdout.trim().split('\n');
}
