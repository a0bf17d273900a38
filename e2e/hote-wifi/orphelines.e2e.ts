// No reply outlives its time, in the LAN host or in the kernel (orphelines.mjs, in a network
// namespace of its own): readers of the page's own files at 256 B/s and a reader that stops reading
// are reset at their deadline, leaving no socket that goes on sending; readers of the largest file
// share one copy of it.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('lecteurs au goutte-à-goutte et lecteur arrêté : réinitialisés à leur échéance, aucune socket orpheline, une copie du fichier pour tous', () => {
  return verifierScenario('orphelines.mjs', [
    'ok un lecteur qui cesse de lire est réinitialisé à son échéance : aucune socket orpheline',
    /^ok 64 lecteurs d’un fichier de la page \(\d+ Kio\) à 256 o\/s : aucune connexion ni socket orpheline après le temps de leur réponse \(\d+ s\), chacun réinitialisé$/,
    /^ok 256 lecteurs au goutte-à-goutte du plus grand fichier de la page \(\d+ Kio\) : l’hôte n’en tient qu’une copie, le noyau au plus un tampon d’envoi borné par lecteur$/,
  ]);
});
