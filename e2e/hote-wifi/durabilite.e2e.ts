// Every acknowledged change arrives exactly once, checked by identity: numbered changes from eight
// devices survive SIGKILL of the owner's application, a pull lost in a crash is handed over again,
// resends are recognised (durabilite.mjs, in a network namespace of its own).
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('chaque écriture acquittée arrive une fois, reconnue par son numéro et vérifiée par identité', () => {
  return verifierScenario('durabilite.mjs', [
    'ok règle d’identité par HTTP : fiche déplacée ou supprimée en conflit, force seulement sur la suppression nommée',
    'ok 8 appareils, hôte tué par SIGKILL au milieu',
    'ok tirage perdu dans un plantage du patron : mêmes entrées, mêmes numéros au démarrage suivant',
    /^ok après redémarrage et renvois : chaque écriture acquittée tirée une fois \(\d+ lot\(s\) confirmés\)$/,
    'ok confirmées : rien de rendu après un nouveau redémarrage, numéros et compteurs des appareils repris du disque',
  ]);
});
