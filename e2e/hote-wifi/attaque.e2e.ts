// A hostile device on the club's Wi-Fi against the LAN host (attaque.mjs, in a network namespace of
// its own): no body crashes it, a damaged state file is refused, slow connections of one address
// do not starve another.
import { expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { cheminHarnais } from '../outils/harnais';

const SCENARIO = fileURLToPath(new URL('./attaque.mjs', import.meta.url));

it('résiste aux corps imbriqués, au fichier d’état abîmé et aux connexions lentes', () => {
  const sortie = spawnSync('unshare', ['-n', process.execPath, SCENARIO, cheminHarnais()], {
    encoding: 'utf8',
    timeout: 55_000,
  });
  if (sortie.error) throw sortie.error;
  expect(sortie.stderr + sortie.stdout).not.toMatch(/AssertionError|Error:/);
  expect(sortie.status).toBe(0);
  expect(sortie.stdout.trim().split('\n')).toEqual([
    'ok corps de 4 Mo imbriqués refusés, hôte toujours là',
    'ok 64 niveaux acceptés là où la forme est valide',
    'ok snapshot du patron trop imbriqué refusé en français, hôte inchangé',
    'ok 1 000 connexions lentes d’une adresse : 16 gardées, l’autre appareil servi en moins de 100 ms',
    'ok fichier d’état imbriqué 10 000 fois refusé au démarrage, rien d’écrasé',
  ]);
});
