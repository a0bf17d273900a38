// The owner's whole application and a collaborator's browser changing the same records at once,
// against the real LAN host in a private network namespace: no acknowledged change is lost.
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('aucune modification acquittée n’est écrasée en silence entre le patron, un collaborateur et un paquet', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/concurrence.espace.ts', 280_000);
  expect(reussi, sortie).toBe(true);
}, 300_000);
