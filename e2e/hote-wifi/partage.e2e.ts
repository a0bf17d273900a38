// Honest devices keep the LAN host against a hostile machine on the same Wi-Fi (partage.mjs, in a
// network namespace of its own): anonymous 4 MiB bodies, idle connections from forty addresses,
// wrong PINs meant to lock a colleague out.
import { expect, it } from 'vitest';
import { jouerScenario } from './scenario';

it('corps anonymes, connexions inactives et PIN faux ne prennent pas l’hôte aux appareils honnêtes', () => {
  expect(jouerScenario('partage.mjs').map((l) => l.replace(/pic \d+ Mio/, 'pic N Mio'))).toEqual([
    'ok corps anonymes de 4 Mio sur 16 connexions : lectures servies, pic N Mio, écriture de 1 Mio avec session acceptée',
    'ok 40 adresses × 16 connexions inactives rouvertes : les 100 requêtes de l’appareil honnête servies',
    'ok 5 PIN faux d’une adresse : seule elle attend ; 30 PIN faux de 30 adresses : l’identifiant attend partout',
  ]);
});
