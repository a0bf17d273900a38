// The collaborator's connection and the join screen against the real LAN host, in a private
// network namespace, from a page on a private address (not a secure context).
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('un collaborateur rejoint l’équipe par code, par lien express et par connexion directe', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/collaborateur.espace.ts', 170_000);
  expect(reussi, sortie).toBe(true);
}, 180_000);
