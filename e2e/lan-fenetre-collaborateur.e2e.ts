// A collaborator's desktop window reaches the owner's LAN host on another address: the real test
// window and the real host, in a private network namespace.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';
import { DOSSIER_BUILD, PROGRAMME_ESSAI } from './outils/fenetre-essai';

it.skipIf(!existsSync(PROGRAMME_ESSAI) || !existsSync(join(DOSSIER_BUILD, 'zorvel-harness')))(
  'une fenêtre de bureau collaboratrice rejoint l’hôte d’un autre ordinateur',
  async () => {
    const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/fenetre-collaborateur.espace.ts', 230_000);
    expect(reussi, sortie).toBe(true);
  },
  240_000,
);
