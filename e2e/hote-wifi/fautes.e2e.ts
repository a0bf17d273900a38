// Rights, joining, revocation and durability faults, tried by scripted devices against the LAN host
// (fautes.mjs, in network and mount namespaces of its own, SIGKILL where a crash must lose nothing).
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('droits, jonction, révocation et durabilité tiennent face aux appareils du réseau', () => {
  return verifierScenario(
    'fautes.mjs',
    [
    'ok rôles inconnus : lecteurs, 403 en écriture et en suppression',
    'ok appareil révoqué : son secret refusé, même rapporté par le snapshot',
    'ok désactivation et rôle du patron appliqués sans attendre le tirage',
    'ok code express : lié à l’appareil qui l’a présenté, 409 pour un autre, plus de jeton après révocation',
    'ok deux invitations du même code : l’acceptation consomme seulement la sienne',
    'ok découverte : codes actifs seulement, 20 questions par seconde et par adresse',
    'ok disque plein puis lecture seule : 503 en français, rien gardé, confirmation refusée',
    'ok rejeu après SIGKILL : tombstones exactes, table retirée non recréée, appareil actif toujours connecté',
    'ok changements de l’hôte gardés après SIGKILL : nouveau PIN, code consommé, secret express',
    ],
    { espaceMontage: true },
  );
});
