// Acknowledged writes survive SIGKILL of the owner's application (durabilite.mjs, in a network
// namespace of its own).
import { it } from 'vitest';
import { verifierScenario } from './scenario';

it('chaque écriture acquittée survit à SIGKILL et est tirée une fois', () => {
  verifierScenario('durabilite.mjs', [
    'ok 16 écrivains, hôte tué par SIGKILL au milieu',
    /^ok après redémarrage : les \d+ écritures acquittées tirées, aucune deux fois$/,
    'ok tirées une fois : rien de rendu après un nouveau redémarrage',
  ]);
});
