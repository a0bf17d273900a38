// Runs one test file of this folder inside a private network namespace (unshare -n) with loopback up
// and a private address on it: the LAN ports it binds are never the machine's, and a page loaded
// from 10.47.0.1 is not a secure context (Chromium treats 127.0.0.1 as one).
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

export const ADRESSE_PRIVEE = '10.47.0.1';

const RACINE = fileURLToPath(new URL('../..', import.meta.url));
const SCRIPT = [
  'set -e',
  'ip link set lo up',
  `ip addr add ${ADRESSE_PRIVEE}/24 dev lo`,
  'exec node_modules/.bin/vitest run --config e2e/lan/vitest.espace.config.ts --reporter=verbose "$1"',
].join('\n');

export function lancerDansEspaceReseau(fichier: string, delaiMs: number): { reussi: boolean; sortie: string } {
  const r = spawnSync('unshare', ['-n', 'bash', '-c', SCRIPT, 'espace', fichier], {
    cwd: RACINE,
    encoding: 'utf8',
    timeout: delaiMs,
    env: { ...process.env, FORCE_COLOR: '0', NO_COLOR: '1' },
  });
  const sortie = `${r.stdout ?? ''}\n${r.stderr ?? ''}${r.error ? `\n${r.error.message}` : ''}`;
  return { reussi: r.status === 0, sortie };
}
