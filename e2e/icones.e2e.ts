// The icons reach the window and collaborators through the embedded files: each one must come back
// as SVG (a wrong content type would leave a broken image under the nosniff header).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { demarrerHarnais, type Harnais } from './outils/harnais';
import { nomsIcones } from '../web/ui/icones';

let harnais: Harnais;
beforeAll(async () => {
  harnais = await demarrerHarnais();
});
afterAll(async () => {
  await harnais?.fermer();
});

describe('les icônes embarquées', () => {
  it('le harnais sert chacune des 57 icônes en image/svg+xml, octet pour octet', async () => {
    for (const nom of nomsIcones) {
      const reponse = await fetch(`${harnais.url}/icones/${nom}.svg`);
      expect(reponse.status, nom).toBe(200);
      expect(reponse.headers.get('content-type'), nom).toBe('image/svg+xml');
      expect(await reponse.text(), nom).toBe(readFileSync(`web/public/icones/${nom}.svg`, 'utf8'));
    }
  });
});
