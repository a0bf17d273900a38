// A hostile device on the club's Wi-Fi against the LAN host (attaque.mjs, in a network namespace of
// its own): no body crashes it, ambiguous framing is refused, a damaged state file is set aside, slow connections of one address
// do not starve another, others' wrong PINs never lock a colleague's phone out.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('résiste aux corps imbriqués, au fichier d’état abîmé, aux connexions lentes et aux PIN devinés contre une collègue', () => {
  return verifierScenario('attaque.mjs', [
    'ok corps de 4 Mo imbriqués refusés, hôte toujours là',
    'ok 64 niveaux acceptés là où la forme est valide',
    'ok snapshot du patron trop imbriqué refusé en français, hôte inchangé',
    'ok 1 000 connexions lentes d’une adresse : 16 gardées, l’autre appareil servi en moins de 100 ms',
    'ok cadrage ambigu refusé (400, connexion fermée), page servie avec sa balise sous /index.html',
    /^ok \d+ PIN faux de 16 adresses à la fois, dont son identifiant d’appareil : le patron voit le compte bloqué, son téléphone entre à chaque fois, encore après « Débloquer » ; 60 de 20 adresses, bloqué partout, elle entre$/,
    'ok fichier d’état imbriqué 2 millions de fois mis de côté, démarrage avec avertissement',
    'ok FIFO à la place du fichier d’état : mise de côté, le démarrage ne bloque pas',
  ]);
});
