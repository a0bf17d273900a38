// Runs one of the scripted peers of this folder against the native harness, inside a network
// namespace of its own (unshare -n), and checks the steps it printed ("ok <step>", one a line, the
// first failed check ending it). Each step counts as a test in the closing line of `make test`.
import { expect } from 'vitest';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { cheminHarnais } from '../outils/harnais';
import { ecrireBilanInterieur } from '../outils/bilan-interieur';

/** A step as printed, or a pattern it must match. */
export type EtapeAttendue = string | RegExp;

const correspond = (ligne: string | undefined, attendue: EtapeAttendue) =>
  ligne !== undefined && (typeof attendue === 'string' ? ligne === attendue : attendue.test(ligne));

/**
 * Plays `script` and checks that it printed exactly the steps `attendues`, in order, and ended well.
 * `espaceMontage`: in a mount namespace of its own too (for scenarios that mount a small disk).
 */
export function verifierScenario(script: string, attendues: readonly EtapeAttendue[], options: { espaceMontage?: boolean } = {}): void {
  const chemin = fileURLToPath(new URL(`./${script}`, import.meta.url));
  const sortie = spawnSync('unshare', [...(options.espaceMontage ? ['-n', '-m'] : ['-n']), process.execPath, chemin, cheminHarnais()], {
    encoding: 'utf8',
    timeout: 55_000,
  });
  const lignes = (sortie.stdout ?? '').trim().split('\n').filter((l) => l !== '');
  // Each step passed where it stands; the others, failed or never reached, each count as failed.
  const passees = attendues.filter((attendue, i) => correspond(lignes[i], attendue)).length;
  ecrireBilanInterieur({ bilan: { passes: passees, echecs: attendues.length - passees, sautes: [] } });
  if (sortie.error) throw sortie.error;
  expect(sortie.stderr + sortie.stdout).not.toMatch(/AssertionError|Error:/);
  expect(sortie.status).toBe(0);
  expect(lignes.length).toBe(attendues.length);
  attendues.forEach((attendue, i) => {
    if (typeof attendue === 'string') expect(lignes[i]).toBe(attendue);
    else expect(lignes[i]).toMatch(attendue);
  });
}
