// Honest phones reading the owner's data at their link's pace while colleagues write and the owner
// pulls, confirms and pushes (telephones.mjs, against the LAN host in a network namespace of its
// own), at 20,000 records a table, a copy of about 41 MB: each case with its devices a few times as
// fast, so that a read lasts seconds instead of a minute and more, and every phone is checked to its
// first whole copy. No read of a phone is cut, and none goes two of its read-times without a copy.
// The reader's session is 3 times as fast only: its readers must stay many seconds past the time the
// host gives a reply before its pace counts, as at their real pace.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

const accompli = 'aucune lecture coupée, jamais plus de deux temps de lecture sans copie entière';

it.each([
  ['file', '8', '6 téléphones à 500 ko/s arrivant l’un après l’autre', '6 téléphone(s) à 500 ko/s (×8)'],
  ['melange', '8', '8 téléphones, six à 600 ko/s et deux à 300 ko/s, l’un après l’autre', '8 téléphone(s) à 600 et 300 ko/s (×8)'],
  ['session', '3', 'un téléphone à 500 ko/s contre 5 lecteurs d’une session à 850 ko/s qui recommencent dès la fin', '1 téléphone(s) à 500 ko/s (×3)'],
  ['gouttes', '8', 'deux téléphones à 500 ko/s qui enregistrent, contre 6 adresses tenant chacune une réponse au goutte-à-goutte', '2 téléphone(s) à 500 ko/s (×8)'],
])('20 000 fiches par table, %s ×%s : %s', (cas, acceleration, _titre, telephones) => {
  return verifierScenario('telephones.mjs', [`ok ${cas} : ${telephones}, 20000 fiches par table, 1 copie(s) entière(s) chacun, ${accompli}`], {
    arguments: [cas, '20000', acceleration, '1'],
    delai: 85_000,
  });
}, 90_000);
