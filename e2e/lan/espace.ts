// Runs one test file of this folder inside a private network namespace (unshare -n) with loopback up
// and a private address on it: the LAN ports it binds are never the machine's, and a page loaded
// from 10.47.0.1 is not a secure context (Chromium treats 127.0.0.1 as one).
import { spawn } from 'node:child_process';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { dossierBilanInterieur, ecrireBilanInterieur } from '../outils/bilan-interieur';

export const ADRESSE_PRIVEE = '10.47.0.1';

const RACINE = fileURLToPath(new URL('../..', import.meta.url));
const SCRIPT = [
  'set -e',
  'ip link set lo up',
  `ip addr add ${ADRESSE_PRIVEE}/24 dev lo`,
  // With a second argument, the inner run's own JSON report, for the closing line of `make test`.
  'exec node_modules/.bin/vitest run --config e2e/lan/vitest.espace.config.ts --reporter=verbose ${2:+--reporter=json "--outputFile.json=$2"} "$1"',
].join('\n');

/**
 * Answers whether every test of the file passed, with its output. The run is awaited, not waited
 * for synchronously: the calling test worker must keep answering its runner meanwhile.
 */
export function lancerDansEspaceReseau(fichier: string, delaiMs: number): Promise<{ reussi: boolean; sortie: string }> {
  const dossier = dossierBilanInterieur();
  const rapport = dossier ? join(dossier, `${basename(fichier)}.vitest.json`) : '';
  // Written first: a run killed before its own report still counts as the one test that ran it.
  if (dossier) ecrireBilanInterieur({ rapport });
  return new Promise((resoudre) => {
    const enfant = spawn('unshare', ['-n', 'bash', '-c', SCRIPT, 'espace', fichier, ...(rapport ? [rapport] : [])], {
      cwd: RACINE,
      env: { ...process.env, FORCE_COLOR: '0', NO_COLOR: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
      // A group of its own: a run past its time is ended with its browsers and servers.
      detached: true,
    });
    let sortie = '';
    enfant.stdout.setEncoding('utf8').on('data', (m: string) => (sortie += m));
    enfant.stderr.setEncoding('utf8').on('data', (m: string) => (sortie += m));
    const minuterie = setTimeout(() => {
      sortie += `\ndélai de ${delaiMs} ms dépassé`;
      if (enfant.pid !== undefined) process.kill(-enfant.pid, 'SIGKILL');
    }, delaiMs);
    enfant.on('error', (e) => {
      clearTimeout(minuterie);
      resoudre({ reussi: false, sortie: `${sortie}\n${e.message}` });
    });
    enfant.on('close', (code) => {
      clearTimeout(minuterie);
      resoudre({ reussi: code === 0, sortie });
    });
  });
}
