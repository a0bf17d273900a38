// The Équipe screen against the real LAN host, in a private network namespace.
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('l’écran Équipe pilote le partage, invite, révoque et valide avec le vrai hôte', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/equipe.espace.ts', 170_000);
  expect(reussi, sortie).toBe(true);
}, 180_000);
