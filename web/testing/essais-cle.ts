// Test support: Ed25519 key pairs made for the run. Imports nothing of the application but the Base64
// encoder, itself without imports, so a test may use it inside a module mock of the identity record.
import nacl from 'tweetnacl';
import { octetsEnBase64Url } from '../base64';

export const enBase64Url = octetsEnBase64Url;

/** A fresh key pair, or with `graine` the same pair every time. */
export function pairesDeCles(graine?: number): nacl.SignKeyPair {
  return graine === undefined ? nacl.sign.keyPair() : nacl.sign.keyPair.fromSeed(new Uint8Array(32).fill(graine));
}

/** The identity module with the maker's keys replaced by the public half of pairesDeCles(7). */
export function identiteAvecCleEssai<T extends { identiteApplication: object }>(reel: T): T {
  const cle = enBase64Url(pairesDeCles(7).publicKey);
  return { ...reel, identiteApplication: { ...reel.identiteApplication, clesPubliquesBase64Url: [cle] } };
}
