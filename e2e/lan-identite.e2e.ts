// Changes matched by identity between the owner's whole application and a collaborator's browser that
// leaves the Wi-Fi and comes back, against the real LAN host in a private network namespace.
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('chaque modification acquittée arrive une fois, vérifiée par l’identité de la ligne d’où elle part', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/identite.espace.ts', 280_000);
  expect(reussi, sortie).toBe(true);
}, 300_000);
