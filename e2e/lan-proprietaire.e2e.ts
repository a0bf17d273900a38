// The owner's control of the LAN host against the real host, in a private network namespace.
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('le propriétaire reprend les écritures des collaborateurs et décide des demandes', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/proprietaire.espace.ts', 170_000);
  expect(reussi, sortie).toBe(true);
}, 180_000);
