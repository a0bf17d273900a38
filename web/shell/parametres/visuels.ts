// The logo, signature and stamp a user imports. The settings row carries them to every PDF, printed
// page and collaborator, so only an image that truly is a PNG, JPEG or WebP gets in: the declared
// type and the file's first bytes must both say so, the picture must decode, and a WebP is redrawn
// as PNG because the PDF library cannot read WebP. What is stored is always a PNG or JPEG data URL
// of the one safe form every document checks.
import { imageSure } from '../../documents/modele';
import { octetsEnBase64 } from '../../base64';
import { lireFichierOctets } from '../../store/lecture-fichier';

type TypeImage = 'image/png' | 'image/jpeg' | 'image/webp';

/** The file inputs' `accept` list: a hint to the file chooser, checked again below. */
export const TYPES_IMAGE_ACCEPTES = 'image/png,image/jpeg,image/webp';
export const MESSAGE_IMAGE_IMPOSSIBLE = 'Impossible de charger ce fichier image.';

const TYPES: readonly TypeImage[] = ['image/png', 'image/jpeg', 'image/webp'];

const SIGNATURE_PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const SIGNATURE_JPEG = [0xff, 0xd8, 0xff];
const RIFF = [0x52, 0x49, 0x46, 0x46];
const WEBP = [0x57, 0x45, 0x42, 0x50];

const commencePar = (octets: Uint8Array, attendu: readonly number[], depuis = 0) =>
  octets.length >= depuis + attendu.length && attendu.every((o, i) => octets[depuis + i] === o);

/** The image type the bytes themselves announce, or null. */
export function typeParSignature(octets: Uint8Array): TypeImage | null {
  if (commencePar(octets, SIGNATURE_PNG)) return 'image/png';
  if (commencePar(octets, SIGNATURE_JPEG)) return 'image/jpeg';
  if (commencePar(octets, RIFF) && commencePar(octets, WEBP, 8)) return 'image/webp';
  return null;
}

/** The type the platform declares for the chosen file, when it is one of the three. */
function typeDeclare(type: string): TypeImage | null {
  const t = type.trim().toLowerCase();
  return TYPES.find((x) => x === t) ?? null;
}

/** Decoding in the page: proves the picture is whole, and redraws a WebP as PNG. */
export interface DecodeurImage {
  verifier(image: Blob): Promise<void>;
  enPng(image: Blob): Promise<string>;
}

async function decoder(image: Blob): Promise<CanvasImageSource & { width: number; height: number; close?: () => void }> {
  if (typeof createImageBitmap === 'function') return createImageBitmap(image);
  // Older phone web views: an image element over an object URL (the policy allows blob: images).
  const url = URL.createObjectURL(image);
  try {
    const element = new Image();
    element.src = url;
    await element.decode();
    return element;
  } finally {
    URL.revokeObjectURL(url);
  }
}

const decodeurNavigateur: DecodeurImage = {
  async verifier(image) {
    const dessin = await decoder(image);
    const vide = dessin.width === 0 || dessin.height === 0;
    dessin.close?.();
    if (vide) throw new Error('image vide');
  },
  async enPng(image) {
    const dessin = await decoder(image);
    try {
      const toile = document.createElement('canvas');
      toile.width = dessin.width;
      toile.height = dessin.height;
      const contexte = toile.getContext('2d');
      if (!contexte) throw new Error('dessin impossible');
      contexte.drawImage(dessin, 0, 0);
      return toile.toDataURL('image/png');
    } finally {
      dessin.close?.();
    }
  },
};

/**
 * The chosen file as the data URL to store, or a rejection (the caller shows
 * `MESSAGE_IMAGE_IMPOSSIBLE`): a declared type outside the three, bytes of another kind, a picture
 * that does not decode, a conversion that gives anything but a safe PNG.
 */
export async function preparerVisuel(fichier: Blob, decodeur: DecodeurImage = decodeurNavigateur): Promise<string> {
  if (typeDeclare(fichier.type) === null) throw new Error(MESSAGE_IMAGE_IMPOSSIBLE);
  const octets = await lireFichierOctets(fichier);
  // The bytes decide the type written into the data URL: a PNG saved as ".jpg" is still a PNG.
  const type = typeParSignature(octets);
  if (type === null) throw new Error(MESSAGE_IMAGE_IMPOSSIBLE);
  const image = new Blob([octets], { type });
  let dataUrl: string;
  if (type === 'image/webp') {
    dataUrl = await decodeur.enPng(image);
  } else {
    await decodeur.verifier(image);
    dataUrl = `data:${type};base64,${octetsEnBase64(octets)}`;
  }
  const sure = imageSure(dataUrl);
  if (sure === undefined) throw new Error(MESSAGE_IMAGE_IMPOSSIBLE);
  return sure;
}
