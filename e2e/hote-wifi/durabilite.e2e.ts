// Acknowledged writes survive SIGKILL of the owner's application (durabilite.mjs, in a network
// namespace of its own).
import { expect, it } from 'vitest';
import { jouerScenario } from './scenario';

it('chaque écriture acquittée survit à SIGKILL et est tirée une fois', () => {
  const lignes = jouerScenario('durabilite.mjs');
  expect(lignes[0]).toBe('ok 16 écrivains, hôte tué par SIGKILL au milieu');
  expect(lignes[1]).toMatch(/^ok après redémarrage : les \d+ écritures acquittées tirées, aucune deux fois$/);
  expect(lignes[2]).toBe('ok tirées une fois : rien de rendu après un nouveau redémarrage');
});
