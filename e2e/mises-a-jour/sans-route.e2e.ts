// The update check on a machine with no route out, in a private network namespace.
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from '../lan/espace';

it('sans route vers l’extérieur : le service local répond, celui d’Internet est dit hors de portée sans attendre', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/mises-a-jour/sans-route.espace.ts', 170_000);
  expect(reussi, sortie).toBe(true);
}, 180_000);
