// The collaborator's working copy, offline queue, replay and conflict dialog against the real LAN
// host, in a private network namespace, from a page on a private address (not a secure context).
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('un collaborateur travaille hors ligne, rejoue sa file et règle un conflit par l’hôte', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/collaboration.espace.ts', 170_000);
  expect(reussi, sortie).toBe(true);
}, 180_000);
