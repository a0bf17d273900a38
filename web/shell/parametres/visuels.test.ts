import { describe, expect, it, vi } from 'vitest';
import { PNG_1PX } from '../../testing/documentsEssai';
import { MESSAGE_IMAGE_IMPOSSIBLE, preparerVisuel, typeParSignature, type DecodeurImage } from './visuels';

const PNG = Uint8Array.from(atob(PNG_1PX.split(',')[1]), (c) => c.charCodeAt(0));
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46]);
const WEBP = new Uint8Array([0x52, 0x49, 0x46, 0x46, 0x1a, 0, 0, 0, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4c]);
const TEXTE = new TextEncoder().encode('Bonjour, ceci est un texte.');
const SVG = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>');

const fichier = (octets: Uint8Array, type: string) => new Blob([octets as Uint8Array<ArrayBuffer>], { type });

function decodeur(surcharges: Partial<DecodeurImage> = {}): DecodeurImage & { verifier: ReturnType<typeof vi.fn>; enPng: ReturnType<typeof vi.fn> } {
  return {
    verifier: vi.fn(surcharges.verifier ?? (async () => {})),
    enPng: vi.fn(surcharges.enPng ?? (async () => PNG_1PX)),
  };
}

describe('typeParSignature: the first bytes decide', () => {
  it.each([
    ['PNG', PNG, 'image/png'],
    ['JPEG', JPEG, 'image/jpeg'],
    ['WebP', WEBP, 'image/webp'],
    ['RIFF that is not WebP (a WAV file)', new Uint8Array([0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 0x57, 0x41, 0x56, 0x45]), null],
    ['text', TEXTE, null],
    ['SVG', SVG, null],
    ['a PNG cut after three bytes', PNG.slice(0, 3), null],
    ['nothing', new Uint8Array(), null],
  ])('%s', (_nom, octets, attendu) => {
    expect(typeParSignature(octets)).toBe(attendu);
  });
});

describe('preparerVisuel', () => {
  it('a PNG is checked by decoding and stored as it is', async () => {
    const d = decodeur();
    await expect(preparerVisuel(fichier(PNG, 'image/png'), d)).resolves.toBe(PNG_1PX);
    expect(d.verifier).toHaveBeenCalledOnce();
    expect(d.enPng).not.toHaveBeenCalled();
  });

  it('a PNG declared as JPEG (renamed ".jpg") is stored under the type its bytes tell', async () => {
    await expect(preparerVisuel(fichier(PNG, 'image/jpeg'), decodeur())).resolves.toBe(PNG_1PX);
  });

  it('a JPEG is stored as a JPEG data URL', async () => {
    await expect(preparerVisuel(fichier(JPEG, 'image/jpeg'), decodeur())).resolves.toMatch(/^data:image\/jpeg;base64,\/9j\//);
  });

  it('a WebP is redrawn and stored as PNG', async () => {
    const d = decodeur();
    await expect(preparerVisuel(fichier(WEBP, 'image/webp'), d)).resolves.toBe(PNG_1PX);
    expect(d.enPng).toHaveBeenCalledOnce();
    expect((d.enPng.mock.calls[0][0] as Blob).type).toBe('image/webp');
  });

  it.each([
    ['a text file', fichier(TEXTE, 'text/plain')],
    ['a text file declared as PNG', fichier(TEXTE, 'image/png')],
    ['an SVG declared as PNG', fichier(SVG, 'image/png')],
    ['an SVG', fichier(SVG, 'image/svg+xml')],
    ['a PNG with no declared type', fichier(PNG, '')],
    ['a PNG declared as GIF', fichier(PNG, 'image/gif')],
  ])('refuses %s before decoding anything', async (_nom, f) => {
    const d = decodeur();
    await expect(preparerVisuel(f, d)).rejects.toThrow(MESSAGE_IMAGE_IMPOSSIBLE);
    expect(d.verifier).not.toHaveBeenCalled();
    expect(d.enPng).not.toHaveBeenCalled();
  });

  it('refuses a picture that does not decode (a PNG header over garbage)', async () => {
    const d = decodeur({ verifier: async () => Promise.reject(new Error('decode')) });
    await expect(preparerVisuel(fichier(PNG.slice(0, 20), 'image/png'), d)).rejects.toThrow();
  });

  it.each([
    ['an empty canvas', 'data:,'],
    ['a WebP the web view would not convert', 'data:image/webp;base64,UklGRg=='],
  ])('refuses a conversion that gives %s', async (_nom, resultat) => {
    await expect(preparerVisuel(fichier(WEBP, 'image/webp'), decodeur({ enPng: async () => resultat }))).rejects.toThrow(MESSAGE_IMAGE_IMPOSSIBLE);
  });
});
