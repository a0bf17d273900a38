// A collaborator's page keeps working when the owner's computer stops answering: the real LAN host
// serving the built front end, in a private network namespace.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';
import { DOSSIER_BUILD } from './outils/fenetre-essai';

it.skipIf(!existsSync(join(DOSSIER_BUILD, 'zorvel-harness')))('un collaborateur continue hors ligne : écrans, file et rejeu', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/hors-ligne.espace.ts', 280_000);
  expect(reussi, sortie).toBe(true);
}, 290_000);
