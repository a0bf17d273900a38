// Random values from the system's cryptographic source, apart from the hashing and encryption of
// aleatoire.ts: start-up draws a device identifier and needs nothing more.
import { octetsVersHex } from './octets';

/** `n` bytes from the system's cryptographic random source. */
export function octetsAleatoires(n: number): Uint8Array {
  const c = globalThis.crypto as Crypto | undefined;
  if (!c || typeof c.getRandomValues !== 'function') {
    // Math.random is predictable; salts and identifiers must not fall back to it.
    throw new Error('Aucune source aléatoire cryptographique disponible.');
  }
  const octets = new Uint8Array(n);
  // getRandomValues fills at most 65,536 bytes per call.
  for (let debut = 0; debut < n; debut += 65536) {
    c.getRandomValues(octets.subarray(debut, Math.min(n, debut + 65536)));
  }
  return octets;
}

/** `nbOctets` random bytes as lower-case hexadecimal text (twice as many digits). */
export function aleatoireHex(nbOctets = 16): string {
  return octetsVersHex(octetsAleatoires(nbOctets));
}
