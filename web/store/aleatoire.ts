// The one place that hashes, derives keys and draws random values.
//
// A collaborator reaches the owner over plain http on a LAN address: that page is not a secure
// context, so `crypto.subtle` and `crypto.randomUUID` are absent there while `getRandomValues`
// remains. Every function therefore chooses Web Crypto when it exists and the audited
// @noble/hashes implementation otherwise; both give the same bytes. PBKDF2 there runs first on
// hash-wasm's SHA-256 WebAssembly (pbkdf2-wasm.ts: a log-in's 600,000 iterations in a fraction of
// the time), and in JavaScript where WebAssembly is refused. Those load on first use (the start-up
// script does without them); the synchronous SHA-256 the journal needs is in empreinte-synchrone.ts
// for the same reason.

import { octetsAleatoires } from './hasard';
import { enOctets, octetsVersHex } from './octets';

export { enOctets, hexVersOctets, octetsVersHex } from './octets';
export { aleatoireHex, octetsAleatoires } from './hasard';

/** Web Crypto's SubtleCrypto when this page may use it, else null (read at each call, not cached). */
function subtil(): SubtleCrypto | null {
  const c = globalThis.crypto as Crypto | undefined;
  return c && typeof c.subtle === 'object' && c.subtle !== null ? c.subtle : null;
}

/** A random (version 4, RFC 9562) UUID in its lower-case 36-character form. */
export function uuidV4(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  const o = octetsAleatoires(16);
  o[6] = (o[6] & 0x0f) | 0x40;
  o[8] = (o[8] & 0x3f) | 0x80;
  const h = octetsVersHex(o);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** SHA-256 of text (its UTF-8 bytes) or of bytes, as 64 lower-case hexadecimal digits. */
export async function sha256Hex(donnees: string | Uint8Array): Promise<string> {
  const s = subtil();
  if (!s) return (await import('./empreinte-synchrone')).sha256HexSync(donnees);
  return octetsVersHex(new Uint8Array(await s.digest('SHA-256', enOctets(donnees))));
}

/** SHA-256 of the UTF-8 bytes of a text, as 64 lower-case hexadecimal digits. */
export function sha256Texte(texte: string): Promise<string> {
  return sha256Hex(texte);
}

/**
 * PBKDF2 with HMAC-SHA-256. The secret is taken as given (text as its UTF-8 bytes, no trimming);
 * the result has `longueurOctets` bytes (32 by default).
 */
export async function pbkdf2Sha256(
  secret: string | Uint8Array,
  sel: Uint8Array,
  iterations: number,
  longueurOctets = 32,
): Promise<Uint8Array> {
  if (!Number.isInteger(iterations) || iterations < 1) throw new Error("Nombre d'itérations invalide.");
  if (!Number.isInteger(longueurOctets) || longueurOctets < 1) throw new Error('Longueur de clé invalide.');
  const motDePasse = enOctets(secret);
  const selCopie = enOctets(sel);
  const s = subtil();
  if (!s) {
    try {
      return await (await import('./pbkdf2-wasm')).pbkdf2Sha256Wasm(motDePasse, selCopie, iterations, longueurOctets);
    } catch {
      // No WebAssembly here (an old browser, a policy that refuses it): the same bytes in JavaScript.
    }
    const { pbkdf2Async } = await import('@noble/hashes/pbkdf2');
    const { sha256 } = await import('@noble/hashes/sha2');
    return pbkdf2Async(sha256, motDePasse, selCopie, { c: iterations, dkLen: longueurOctets });
  }
  const cle = await s.importKey('raw', motDePasse, 'PBKDF2', false, ['deriveBits']);
  const bits = await s.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: selCopie, iterations },
    cle,
    longueurOctets * 8,
  );
  return new Uint8Array(bits);
}

/** `pbkdf2Sha256` written as lower-case hexadecimal text. */
export async function pbkdf2Sha256Hex(
  secret: string | Uint8Array,
  sel: Uint8Array,
  iterations: number,
  longueurOctets = 32,
): Promise<string> {
  return octetsVersHex(await pbkdf2Sha256(secret, sel, iterations, longueurOctets));
}

/** Message when a page may not use Web Crypto's AES: encryption has no audited fallback here. */
export const MESSAGE_CHIFFREMENT_INDISPONIBLE =
  "Chiffrement indisponible dans cette page : ouvrez l'application installée sur l'appareil principal.";

function subtilPourAes(): SubtleCrypto {
  const s = subtil();
  if (!s) throw new Error(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  return s;
}

/**
 * A 256-bit AES-GCM key, usable to encrypt and decrypt and never exportable, derived by PBKDF2 with
 * HMAC-SHA-256 from the UTF-8 bytes of a passphrase as typed (no trimming, no normalisation).
 */
export async function deriverCleAesGcm(phrase: string, sel: Uint8Array, iterations: number): Promise<CryptoKey> {
  if (!Number.isInteger(iterations) || iterations < 1) throw new Error("Nombre d'itérations invalide.");
  const s = subtilPourAes();
  const base = await s.importKey('raw', enOctets(phrase), 'PBKDF2', false, ['deriveKey']);
  return s.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: enOctets(sel), iterations },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

/** AES-GCM with a 128-bit tag and no additional data: the ciphertext followed by the tag. */
export async function chiffrerAesGcm(cle: CryptoKey, iv: Uint8Array, clair: Uint8Array): Promise<Uint8Array> {
  const s = subtilPourAes();
  return new Uint8Array(await s.encrypt({ name: 'AES-GCM', iv: enOctets(iv), tagLength: 128 }, cle, enOctets(clair)));
}

/** Reverses `chiffrerAesGcm`; rejects when the key is wrong or any byte was changed. */
export async function dechiffrerAesGcm(cle: CryptoKey, iv: Uint8Array, chiffre: Uint8Array): Promise<Uint8Array> {
  const s = subtilPourAes();
  return new Uint8Array(await s.decrypt({ name: 'AES-GCM', iv: enOctets(iv), tagLength: 128 }, cle, enOctets(chiffre)));
}
