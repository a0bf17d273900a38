// A read of the host's copy that lands after a save the host took never shows the save undone: the
// owner's application, the real LAN host and a collaborator's browser, in a private network
// namespace, with the copy's replies held in the browser and on a slowed link.
import { expect, it } from 'vitest';
import { lancerDansEspaceReseau } from './lan/espace';

it('une lecture plus ancienne qu’un enregistrement acquitté ne le défait pas chez le collaborateur', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/lecture-ordre.espace.ts', 280_000);
  expect(reussi, sortie).toBe(true);
}, 300_000);
