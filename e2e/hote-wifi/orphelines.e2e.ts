// No reply outlives its time, in the LAN host or in the kernel (orphelines.mjs, in a network
// namespace of its own): readers of the page's own files at 256 B/s and a reader that stops reading
// are reset at their deadline, leaving no socket that goes on sending.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('lecteurs au goutte-à-goutte et lecteur arrêté : réinitialisés à leur échéance, aucune socket orpheline', () => {
  return verifierScenario('orphelines.mjs', [
    'ok un lecteur qui cesse de lire est réinitialisé à son échéance : aucune socket orpheline',
    /^ok 64 lecteurs d’un fichier de la page \(\d+ Kio\) à 256 o\/s : aucune connexion ni socket orpheline après le temps de leur réponse \(\d+ s\), chacun réinitialisé$/,
  ]);
});
