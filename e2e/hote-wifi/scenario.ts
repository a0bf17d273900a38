// Runs one of the scripted peers of this folder against the native harness, inside a network
// namespace of its own (unshare -n), and checks the steps it printed ("ok <step>", one a line, the
// first failed check ending it). Each step counts as a test in the closing line of `make test`.
import { expect } from 'vitest';
import { spawn } from 'node:child_process';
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
 * `arguments`: given to the script after the harness's path. `delai`: the most the script may take
 * (the test's own timeout must leave room for it).
 */
export async function verifierScenario(
  script: string,
  attendues: readonly EtapeAttendue[],
  options: { espaceMontage?: boolean; arguments?: readonly string[]; delai?: number } = {},
): Promise<void> {
  const chemin = fileURLToPath(new URL(`./${script}`, import.meta.url));
  const commande = [...(options.espaceMontage ? ['-n', '-m'] : ['-n']), process.execPath, chemin, cheminHarnais(), ...(options.arguments ?? [])];
  // Run asynchronously: the test runner's worker keeps answering its runner while a scenario plays.
  const sortie = await new Promise<{ stdout: string; stderr: string; status: number | null; error?: Error }>((accepter) => {
    const processus = spawn('unshare', commande, { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    processus.stdout.setEncoding('utf8').on('data', (m: string) => { stdout += m; });
    processus.stderr.setEncoding('utf8').on('data', (m: string) => { stderr += m; });
    const delai = options.delai ?? 55_000;
    let erreur: Error | undefined;
    const minuterie = setTimeout(() => {
      erreur = new Error(`${script} : pas de fin en ${delai} ms`);
      processus.kill('SIGKILL');
    }, delai);
    processus.on('error', (e) => { erreur = e; });
    processus.on('close', (status) => {
      clearTimeout(minuterie);
      accepter({ stdout, stderr, status, error: erreur });
    });
  });
  const lignes = sortie.stdout.trim().split('\n').filter((l) => l !== '');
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
