// Acknowledged writes survive SIGKILL of the owner's application (durabilite.mjs, in a network
// namespace of its own).
import { expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { cheminHarnais } from '../outils/harnais';

const SCENARIO = fileURLToPath(new URL('./durabilite.mjs', import.meta.url));

it('chaque écriture acquittée survit à SIGKILL et est tirée une fois', () => {
  const sortie = spawnSync('unshare', ['-n', process.execPath, SCENARIO, cheminHarnais()], {
    encoding: 'utf8',
    timeout: 55_000,
  });
  if (sortie.error) throw sortie.error;
  expect(sortie.stderr + sortie.stdout).not.toMatch(/AssertionError|Error:/);
  expect(sortie.status).toBe(0);
  const lignes = sortie.stdout.trim().split('\n');
  expect(lignes[0]).toBe('ok 16 écrivains, hôte tué par SIGKILL au milieu');
  expect(lignes[1]).toMatch(/^ok après redémarrage : les \d+ écritures acquittées tirées, aucune deux fois$/);
  expect(lignes[2]).toBe('ok tirées une fois : rien de rendu après un nouveau redémarrage');
});
