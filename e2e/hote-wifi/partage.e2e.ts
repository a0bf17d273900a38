// Honest devices keep the LAN host against a hostile machine on the same Wi-Fi (partage.mjs, in a
// network namespace of its own): anonymous 4 MiB bodies, readers hanging up in the middle of the
// snapshot, idle connections from forty addresses, bodies trickled on every place, more addresses
// than places, a reader's token sending 4 MiB writes.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('corps anonymes ou goutte à goutte, lectures interrompues, connexions inactives et jeton de lecteur ne prennent pas l’hôte aux appareils honnêtes', () => {
  return verifierScenario('partage.mjs', [
    /^ok corps anonymes de 4 Mio sur 16 connexions : lectures servies, pic \d+ Mio, écriture de 1 Mio avec session acceptée, 5 Mio refusée \(413\)$/,
    'ok 64 lectures du snapshot de 3 Mo interrompues au milieu : l’hôte sert toujours',
    'ok 40 adresses × 16 connexions inactives rouvertes : les 100 requêtes de l’appareil honnête servies',
    'ok 32 adresses × 16 corps envoyés goutte à goutte : les 100 requêtes de l’appareil honnête servies',
    'ok 600 adresses, plus que de places : les 20 têtes en trois morceaux de l’appareil honnête servies',
    'ok jeton de lecteur, écritures de 4 Mio depuis 4 adresses × 16 : refusées dès la tête, lectures servies, pic sous 200 Mio',
  ]);
});
