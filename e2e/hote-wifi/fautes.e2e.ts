// Rights, joining, revocation and durability faults, tried by scripted devices against the LAN host
// (fautes.mjs, in network and mount namespaces of its own, SIGKILL where a crash must lose nothing).
import { expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { cheminHarnais } from '../outils/harnais';

const SCENARIO = fileURLToPath(new URL('./fautes.mjs', import.meta.url));

it('droits, jonction, révocation et durabilité tiennent face aux appareils du réseau', () => {
  const sortie = spawnSync('unshare', ['-n', '-m', process.execPath, SCENARIO, cheminHarnais()], {
    encoding: 'utf8',
    timeout: 55_000,
  });
  if (sortie.error) throw sortie.error;
  expect(sortie.stderr + sortie.stdout).not.toMatch(/AssertionError|Error:/);
  expect(sortie.status).toBe(0);
  expect(sortie.stdout.trim().split('\n')).toEqual([
    'ok rôles inconnus : lecteurs, 403 en écriture et en suppression',
    'ok appareil révoqué : son secret refusé, même rapporté par le snapshot',
    'ok désactivation et rôle du patron appliqués sans attendre le tirage',
    'ok code express : lié à l’appareil qui l’a présenté, 409 pour un autre, plus de jeton après révocation',
    'ok deux invitations du même code : l’acceptation consomme seulement la sienne',
    'ok découverte : codes actifs seulement, 20 questions par seconde et par adresse',
    'ok disque plein puis lecture seule : 503 en français, rien gardé, confirmation refusée',
    'ok rejeu après SIGKILL : tombstones exactes, table retirée non recréée, appareil actif toujours connecté',
    'ok changements de l’hôte gardés après SIGKILL : nouveau PIN, code consommé, secret express',
  ]);
});
