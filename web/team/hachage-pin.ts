// The hash a PIN or a password is kept and checked as.
import { pbkdf2Sha256Hex } from '../store/aleatoire';
import { hexVersOctets } from '../store/octets';
import { iterationsPbkdf2 } from './roles';

/**
 * PBKDF2-HMAC-SHA-256 of the secret's UTF-8 bytes exactly as given, 32 bytes, as 64 lower-case
 * hexadecimal digits. Goes through the shared crypto module so that a collaborator's page, which is
 * not a secure context, hashes the same way without Web Crypto.
 */
export async function hacherPbkdf2(secret: string, selHex: string, iterations = iterationsPbkdf2): Promise<string> {
  return pbkdf2Sha256Hex(secret, hexVersOctets(selHex), iterations, 32);
}
