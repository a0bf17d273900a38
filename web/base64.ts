// The one Base64 encoder and decoder of the front end (RFC 4648, standard and URL-safe alphabets).
// Backups and PDFs run to tens of megabytes: both directions work on typed arrays through lookup
// tables, a slice at a time, and turn ASCII into text by one native decode per slice. Building the
// text a character at a time, or spreading a slice into String.fromCharCode, costs several times as
// much and, spread over a whole file, overflows the call stack.
// Imports nothing: test support that stands in for application modules may use it.

/** The message of a text that is not Base64; the host's file reader gives the same one. */
export const MESSAGE_BASE64_INVALIDE = 'Caractère base64 invalide';

const STANDARD = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const URL_SURE = `${STANDARD.slice(0, 62)}-_`;
const EGAL = 0x3d;

/** Bytes per encoded slice: a multiple of 3, so that only the last slice has a tail. */
const OCTETS_PAR_TRANCHE = 3 * 65_536;

/** The ASCII code of each of the 64 digits. */
const chiffres = (alphabet: string) => Uint8Array.from(alphabet, (c) => c.charCodeAt(0));
const CHIFFRES_STANDARD = chiffres(STANDARD);
const CHIFFRES_URL = chiffres(URL_SURE);

const HORS_ALPHABET = 0xff;
const BLANC = 0xfe;
/** Each character code below 128 to its 6-bit value, BLANC for white space, else HORS_ALPHABET. */
function valeurs(...alphabets: string[]): Uint8Array {
  const t = new Uint8Array(128).fill(HORS_ALPHABET);
  for (const alphabet of alphabets) for (let i = 0; i < 64; i++) t[alphabet.charCodeAt(i)] = i;
  // The white space atob and the host's reader skip: line breaks of wrapped encoders, stray spaces.
  for (const c of ' \t\n\f\r') t[c.charCodeAt(0)] = BLANC;
  return t;
}
const VALEURS_STANDARD = valeurs(STANDARD);
const VALEURS_URL = valeurs(STANDARD, URL_SURE);

// Every byte written is ASCII: UTF-8 reads it as is, by the decoder's fastest path.
const ascii = new TextDecoder();

function encoder(octets: Uint8Array, table: Uint8Array, remplissage: boolean): string {
  const morceaux: string[] = [];
  const tampon = new Uint8Array((Math.min(octets.length, OCTETS_PAR_TRANCHE) / 3 + 1) * 4);
  for (let debut = 0; debut < octets.length; debut += OCTETS_PAR_TRANCHE) {
    const fin = Math.min(octets.length, debut + OCTETS_PAR_TRANCHE);
    const entiers = fin - ((fin - debut) % 3);
    let p = 0;
    for (let i = debut; i < entiers; i += 3) {
      const n = (octets[i]! << 16) | (octets[i + 1]! << 8) | octets[i + 2]!;
      tampon[p++] = table[n >>> 18]!;
      tampon[p++] = table[(n >>> 12) & 63]!;
      tampon[p++] = table[(n >>> 6) & 63]!;
      tampon[p++] = table[n & 63]!;
    }
    if (fin - entiers === 1) {
      const n = octets[entiers]!;
      tampon[p++] = table[n >>> 2]!;
      tampon[p++] = table[(n & 3) << 4]!;
      if (remplissage) {
        tampon[p++] = EGAL;
        tampon[p++] = EGAL;
      }
    } else if (fin - entiers === 2) {
      const n = (octets[entiers]! << 8) | octets[entiers + 1]!;
      tampon[p++] = table[n >>> 10]!;
      tampon[p++] = table[(n >>> 4) & 63]!;
      tampon[p++] = table[(n & 15) << 2]!;
      if (remplissage) tampon[p++] = EGAL;
    }
    morceaux.push(ascii.decode(tampon.subarray(0, p)));
  }
  return morceaux.join('');
}

/** Standard Base64 with padding. */
export function octetsEnBase64(octets: Uint8Array): string {
  return encoder(octets, CHIFFRES_STANDARD, true);
}

/** The UTF-8 bytes of a text, in standard Base64. */
export function texteEnBase64(texte: string): string {
  return octetsEnBase64(new TextEncoder().encode(texte));
}

/** URL-safe Base64 ("-", "_") without padding. */
export function octetsEnBase64Url(octets: Uint8Array): string {
  return encoder(octets, CHIFFRES_URL, false);
}

function decoder(texte: string, table: Uint8Array): Uint8Array<ArrayBuffer> {
  const sortie = new Uint8Array(Math.ceil((texte.length * 3) / 4));
  let p = 0;
  let groupe = 0;
  let chiffresLus = 0;
  let fin = texte.length;
  for (let i = 0; i < fin; i++) {
    const c = texte.charCodeAt(i);
    const v = c < 128 ? table[c]! : HORS_ALPHABET;
    if (v < 64) {
      groupe = (groupe << 6) | v;
      if (++chiffresLus === 4) {
        sortie[p++] = groupe >>> 16;
        sortie[p++] = (groupe >>> 8) & 255;
        sortie[p++] = groupe & 255;
        groupe = 0;
        chiffresLus = 0;
      }
    } else if (c === EGAL) {
      fin = i;
    } else if (v !== BLANC) {
      throw new Error(MESSAGE_BASE64_INVALIDE);
    }
  }
  if (fin < texte.length) {
    // Padding closes the text: one or two "=" completing the last group, white space around them.
    let egaux = 0;
    for (let i = fin; i < texte.length; i++) {
      const c = texte.charCodeAt(i);
      if (c === EGAL) egaux++;
      else if (c >= 128 || table[c] !== BLANC) throw new Error(MESSAGE_BASE64_INVALIDE);
    }
    if (chiffresLus === 0 || chiffresLus + egaux !== 4) throw new Error(MESSAGE_BASE64_INVALIDE);
  }
  // One digit alone holds six bits, not a byte: no encoder writes it.
  if (chiffresLus === 1) throw new Error(MESSAGE_BASE64_INVALIDE);
  if (chiffresLus === 2) {
    sortie[p++] = groupe >>> 4;
  } else if (chiffresLus === 3) {
    sortie[p++] = groupe >>> 10;
    sortie[p++] = (groupe >>> 2) & 255;
  }
  return sortie.slice(0, p);
}

/**
 * Standard Base64 to bytes. White space is skipped and padding is optional; any other character,
 * misplaced padding or a lone final digit throws MESSAGE_BASE64_INVALIDE.
 */
export function base64EnOctets(texte: string): Uint8Array<ArrayBuffer> {
  return decoder(texte, VALEURS_STANDARD);
}

/**
 * URL-safe Base64 to bytes, read as `base64EnOctets` reads the standard alphabet. "+" and "/" are
 * taken too: a key or signature pasted in the standard alphabet names the same bytes.
 */
export function base64UrlEnOctets(texte: string): Uint8Array<ArrayBuffer> {
  return decoder(texte, VALEURS_URL);
}
