import { expect, it } from 'vitest';
import { lireFichierTexte } from './lecture-fichier';

it('reads UTF-8 and drops a byte-order mark (a file saved again by a text editor)', async () => {
  const fichier = new Blob([new Uint8Array([0xef, 0xbb, 0xbf]), '{"nom":"Élodie"}']);
  const texte = await lireFichierTexte(fichier);
  expect(texte).toBe('{"nom":"Élodie"}');
  expect(JSON.parse(texte)).toEqual({ nom: 'Élodie' });
});
