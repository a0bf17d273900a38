// SHA-256 computed synchronously, for code that runs inside an IndexedDB transaction: awaiting Web
// Crypto there would let the transaction commit early. Kept apart from aleatoire.ts so that its
// library loads with the journal, not with the start-up script.
import { sha256 } from '@noble/hashes/sha2';
import { enOctets, octetsVersHex } from './octets';

/** SHA-256 of text (its UTF-8 bytes) or of bytes, as 64 lower-case hexadecimal digits. */
export function sha256HexSync(donnees: string | Uint8Array): string {
  return octetsVersHex(sha256(enOctets(donnees)));
}
