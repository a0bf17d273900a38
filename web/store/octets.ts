// Bytes to and from text. A leaf: aleatoire.ts and empreinte-synchrone.ts both need it, and neither
// imports the other for it.

const encodeur = new TextEncoder();

/** Text as its UTF-8 bytes, or a copy of the bytes given. */
export function enOctets(donnees: string | Uint8Array): Uint8Array<ArrayBuffer> {
  // A copy in this realm: Web Crypto and @noble/hashes both refuse views on foreign buffers.
  return typeof donnees === 'string'
    ? new Uint8Array(encodeur.encode(donnees))
    : new Uint8Array(donnees);
}

/** Lower-case hexadecimal text, two digits per byte. */
export function octetsVersHex(octets: Uint8Array): string {
  let hex = '';
  for (const o of octets) hex += o.toString(16).padStart(2, '0');
  return hex;
}

/** Bytes, one per pair of hexadecimal digits read from the left; a malformed text is refused. */
export function hexVersOctets(hex: string): Uint8Array {
  if (hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) {
    throw new Error('Texte hexadécimal invalide.');
  }
  const octets = new Uint8Array(hex.length / 2);
  for (let i = 0; i < octets.length; i++) octets[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return octets;
}
