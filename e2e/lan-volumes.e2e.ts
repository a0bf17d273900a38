// Exactly once at volume: a collaborator's long queue across a closed tab, and a large pull across a
// closed owner's window, against the real LAN host in a private network namespace.
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('une longue file et un grand tirage arrivent une fois, fenêtres fermées en route', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/volumes.espace.ts', 400_000);
  expect(reussi, sortie).toBe(true);
}, 420_000);
