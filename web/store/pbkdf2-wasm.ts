// PBKDF2 with HMAC-SHA-256 (RFC 8018, section 5.2) on hash-wasm's SHA-256 WebAssembly, for pages
// without Web Crypto (a collaborator's page over plain http). Each of the 600,000 iterations is two
// SHA-256 compressions done by the module: the HMAC key's inner and outer states are computed once
// and restored before each iteration (RFC 2104's precomputation), and every step works in the
// module's own memory, where the digest of one call is the input of the next, so no iteration
// copies bytes or crosses into JavaScript more than it must. Loaded on first use.
import { base64, empreinte } from 'virtual:sha256-wasm';
import { base64EnOctets } from '../base64';

interface ExportsSha256 {
  memory: WebAssembly.Memory;
  Hash_GetBuffer(): number;
  Hash_GetState(): number;
  Hash_Init(bits: number): void;
  Hash_Update(longueur: number): void;
  Hash_Final(): void;
  STATE_SIZE: WebAssembly.Global;
}

const TAILLE_BLOC = 64;
const TAILLE_EMPREINTE = 32;

let module: Promise<WebAssembly.Module> | null = null;

async function instancier(): Promise<ExportsSha256> {
  module ??= WebAssembly.compile(base64EnOctets(base64));
  const instance = await WebAssembly.instantiate(await module, {});
  return instance.exports as unknown as ExportsSha256;
}

/** The module's SHA-256 of "abc" must be the standard one (FIPS 180-2, appendix B.1). */
const ABC_SHA256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

/**
 * `iterations` rounds of PBKDF2-HMAC-SHA-256 of `motDePasse` with `sel`, `longueur` bytes out. Rejects
 * when WebAssembly is missing or refused (the page's policy): the caller then hashes in JavaScript.
 */
export async function pbkdf2Sha256Wasm(motDePasse: Uint8Array, sel: Uint8Array, iterations: number, longueur: number): Promise<Uint8Array> {
  const e = await instancier();
  const tampon = e.Hash_GetBuffer();
  const etat = e.Hash_GetState();
  const tailleEtat = new DataView(e.memory.buffer).getUint32(e.STATE_SIZE.value as number, true);
  // Views made once: the module's memory does not grow while hashing a few bytes at a time.
  const memoire = new Uint8Array(e.memory.buffer);
  const hacher = (octets: Uint8Array, debut = true): void => {
    if (debut) e.Hash_Init(256);
    for (let i = 0; i < octets.length; i += TAILLE_BLOC) {
      const morceau = octets.subarray(i, i + TAILLE_BLOC);
      memoire.set(morceau, tampon);
      e.Hash_Update(morceau.length);
    }
  };

  hacher(new TextEncoder().encode('abc'));
  e.Hash_Final();
  const controle = [...memoire.subarray(tampon, tampon + TAILLE_EMPREINTE)].map((o) => o.toString(16).padStart(2, '0')).join('');
  if (controle !== ABC_SHA256) throw new Error(`SHA-256 WebAssembly ${empreinte} incorrect`);

  // HMAC's key: hashed first when longer than a block, then padded with zeros (RFC 2104).
  let cle = motDePasse;
  if (cle.length > TAILLE_BLOC) {
    hacher(cle);
    e.Hash_Final();
    cle = memoire.slice(tampon, tampon + TAILLE_EMPREINTE);
  }
  const bloc = new Uint8Array(TAILLE_BLOC);
  bloc.set(cle);
  hacher(bloc.map((o) => o ^ 0x36));
  const interieur = memoire.slice(etat, etat + tailleEtat);
  hacher(bloc.map((o) => o ^ 0x5c));
  const exterieur = memoire.slice(etat, etat + tailleEtat);

  const resultat = new Uint8Array(longueur);
  const blocs = Math.ceil(longueur / TAILLE_EMPREINTE);
  for (let numero = 1; numero <= blocs; numero++) {
    // U1 = HMAC(P, S || INT(i)); each digest is left at the buffer's start, where the next call reads.
    const premier = new Uint8Array(sel.length + 4);
    premier.set(sel);
    new DataView(premier.buffer).setUint32(sel.length, numero);
    memoire.set(interieur, etat);
    hacher(premier, false);
    e.Hash_Final();
    memoire.set(exterieur, etat);
    e.Hash_Update(TAILLE_EMPREINTE);
    e.Hash_Final();
    const t = memoire.slice(tampon, tampon + TAILLE_EMPREINTE);
    for (let j = 1; j < iterations; j++) {
      memoire.set(interieur, etat);
      e.Hash_Update(TAILLE_EMPREINTE);
      e.Hash_Final();
      memoire.set(exterieur, etat);
      e.Hash_Update(TAILLE_EMPREINTE);
      e.Hash_Final();
      for (let k = 0; k < TAILLE_EMPREINTE; k++) t[k] ^= memoire[tampon + k];
    }
    resultat.set(t.subarray(0, Math.min(TAILLE_EMPREINTE, longueur - (numero - 1) * TAILLE_EMPREINTE)), (numero - 1) * TAILLE_EMPREINTE);
  }
  return resultat;
}
