// Readers that acknowledge only a trickle, each after a change of the owner's data, against the LAN
// host (copies-lentes.mjs, in a network namespace of its own): what the host holds for snapshot
// replies grows by at most a fixed bound, and an honest phone gets its whole copy, reads and writes.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

const lignes = (chiffres: string) =>
  new RegExp(`^ok ${chiffres} fiches par table, \\d+ lecteurs au goutte-à-goutte depuis \\d+ adresse\\(s\\), chacun après une écriture : mémoire de l’hôte accrue de ≤ 256 Mio \\(au plus \\d+ Mio\\) ; le téléphone à \\d+ ko/s reçoit ses [\\d.]+ Mo entiers$`);

it('2 000 fiches par table : 128 lecteurs au goutte-à-goutte depuis 8 adresses ne tiennent pas plus de 256 Mio de copies', () => {
  return verifierScenario('copies-lentes.mjs', [lignes('2000')], { arguments: ['copies', '2000', '8', '16', '300000'] });
});

it('20 000 fiches par table : 16 lecteurs au goutte-à-goutte d’une adresse ne tiennent pas plus de 256 Mio de copies', () => {
  return verifierScenario('copies-lentes.mjs', [lignes('20000')], { arguments: ['copies', '20000', '1', '16', '2000000'], delai: 85_000 });
}, 90_000);

it('20 000 fiches par table : une écriture suivie d’une lecture au goutte-à-goutte, depuis 16 adresses, pendant 5 s : l’hôte ne grandit pas de plus de 256 Mio', () => {
  return verifierScenario('copies-lentes.mjs', [
    /^ok 20000 fiches par table, \d+ écritures en 5 s, chacune suivie d’une lecture au goutte-à-goutte depuis 16 adresses : mémoire de l’hôte accrue de ≤ 256 Mio \(au plus \d+ Mio\) ; le téléphone à 1000 ko\/s reçoit ses [\d.]+ Mo entiers$/,
  ], { arguments: ['operateur', '20000', '5'], delai: 85_000 });
}, 90_000);

it('512 lecteurs au goutte-à-goutte sur toutes les places : le téléphone lit, écrit et relit', () => {
  return verifierScenario('copies-lentes.mjs', [
    /^ok 512 lecteurs au goutte-à-goutte tiennent toutes les places : le téléphone lit sa copie entière à 300 ko\/s, écrit et relit ; mémoire de l’hôte accrue d’au plus \d+ Mio$/,
  ], { arguments: ['places'] });
});
