// Honest phones reading the owner's data at their link's pace while colleagues write and the owner
// pulls, confirms and pushes (telephones.mjs, against the LAN host in a network namespace of its
// own), at 20,000 records a table, a copy of about 41 MB: each case with its devices a few times as
// fast, so that a read lasts seconds instead of a minute and more, and every phone is checked to its
// first whole copy (the phone against readers that start over every 5 s, to its second: their
// starts over are not made faster, and it meets more of them). No read of a phone is cut, and none
// goes two of its read-times without a copy: here the longer of its link's and what its reads take
// on this machine, which other tests share (the bench holds them to the link's).
// The reader's session is 3 times as fast only: its readers must stay many seconds past the time the
// host gives a reply before its pace counts, as at their real pace.
import { it } from 'vitest';
import { verifierScenario } from './scenario';

const accompli = 'aucune lecture coupée, jamais plus de deux temps de lecture sans copie entière';

it.each([
  ['file', '8', '1', '6 téléphones à 500 ko/s arrivant l’un après l’autre', '6 téléphone(s) à 500 ko/s (×8)'],
  ['melange', '8', '1', '8 téléphones, six à 600 ko/s et deux à 300 ko/s, l’un après l’autre', '8 téléphone(s) à 600 et 300 ko/s (×8)'],
  ['session', '3', '1', 'un téléphone à 500 ko/s contre 5 lecteurs d’une session à 850 ko/s qui recommencent dès la fin', '1 téléphone(s) à 500 ko/s (×3)'],
  ['reprises', '8', '2', 'un téléphone à 500 ko/s contre 5 lecteurs d’une session à 360 ko/s qui recommencent toutes les 5 s', '1 téléphone(s) à 500 ko/s (×8)'],
  ['gouttes', '8', '1', 'deux téléphones à 500 ko/s qui enregistrent, contre 6 adresses tenant chacune une réponse au goutte-à-goutte', '2 téléphone(s) à 500 ko/s (×8)'],
])('20 000 fiches par table, %s ×%s, %s copie(s) par téléphone : %s', (cas, acceleration, copies, _titre, telephones) => {
  return verifierScenario('telephones.mjs', [`ok ${cas} : ${telephones}, 20000 fiches par table, ${copies} copie(s) entière(s) chacun, ${accompli}`], {
    arguments: [cas, '20000', acceleration, copies],
    // A ceiling, not a wait: a case ends with its phones' copies, in under a minute on a quiet
    // machine, but its reads stretch with the load the other files put on it.
    delai: 170_000,
  });
}, 180_000);
