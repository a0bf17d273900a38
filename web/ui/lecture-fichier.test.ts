import { describe, expect, it } from 'vitest';
import { ERREUR_LECTURE_FICHIER, lireFichierDataUrl } from './lecture-fichier';

describe('lireFichierDataUrl', () => {
  it('un fichier lu en URL de données Base64', async () => {
    const png = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: 'image/png' });
    expect(await lireFichierDataUrl(png)).toBe('data:image/png;base64,iVBORw==');
  });

  it('ce qui n’est pas un fichier lisible échoue avec le texte de l’application', async () => {
    await expect(lireFichierDataUrl('pas un fichier' as unknown as Blob)).rejects.toThrow(ERREUR_LECTURE_FICHIER);
  });
});
