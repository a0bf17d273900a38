// Honest devices keep the LAN host against a hostile machine on the same Wi-Fi (partage.mjs, in a
// network namespace of its own): anonymous 4 MiB bodies, idle connections from forty addresses,
// bodies trickled on every place, more addresses than places, a reader's token sending 4 MiB writes,
// wrong PINs meant to lock a colleague out of her own phone.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('corps anonymes ou goutte à goutte, connexions inactives, jeton de lecteur et PIN faux ne prennent pas l’hôte aux appareils honnêtes', () => {
  verifierScenario('partage.mjs', [
    /^ok corps anonymes de 4 Mio sur 16 connexions : lectures servies, pic \d+ Mio, écriture de 1 Mio avec session acceptée, 5 Mio refusée \(413\)$/,
    'ok 40 adresses × 16 connexions inactives rouvertes : les 100 requêtes de l’appareil honnête servies',
    'ok 32 adresses × 16 corps envoyés goutte à goutte : les 100 requêtes de l’appareil honnête servies',
    'ok 600 adresses, plus que de places : les 20 têtes en trois morceaux de l’appareil honnête servies',
    'ok jeton de lecteur, écritures de 4 Mio depuis 4 adresses × 16 : refusées dès la tête, lectures servies, pic sous 200 Mio',
    /^ok \d+ PIN faux de 16 adresses à la fois, dont son identifiant d’appareil : le patron voit le compte bloqué, son téléphone entre à chaque fois, encore après « Débloquer » ; 60 de 20 adresses, bloqué partout, elle entre$/,
  ]);
});
