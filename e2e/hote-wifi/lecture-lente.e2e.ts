// A phone on a slow link and a device that stops reading, against the LAN host (lecture-lente.mjs,
// in a network namespace of its own): the first gets the whole copy of a large club, the second is
// let go.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('un téléphone lent reçoit toute la copie, un appareil qui cesse de lire est coupé', () => {
  return verifierScenario('lecture-lente.mjs', [
    /^ok copie de \d+\.\d Mo lue à 90 ko\/s en \d+ s : reçue entière ; l’appareil qui cesse de lire est coupé$/,
  ]);
});
