import { pbkdf2Sync } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  aleatoireHex,
  chiffrerAesGcm,
  dechiffrerAesGcm,
  deriverCleAesGcm,
  hexVersOctets,
  MESSAGE_CHIFFREMENT_INDISPONIBLE,
  octetsVersHex,
  pbkdf2Sha256,
  pbkdf2Sha256Hex,
  sha256Hex,
  sha256Texte,
  uuidV4,
} from './aleatoire';
import { sha256HexSync } from './empreinte-synchrone';

const texte = (s: string) => new TextEncoder().encode(s);

// Known answers: FIPS 180-4 examples, RFC 7914 §11 PBKDF2-HMAC-SHA-256 vectors, and one
// non-ASCII text to pin the UTF-8 encoding.
const SHA256 = [
  ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
  ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
  ['é|€ 😀', 'f734baa17a75ed11f2469b115061f3afd366d501c20d88375b877a4b42ed43cf'],
] as const;

const PBKDF2 = [
  {
    secret: 'passwd',
    sel: texte('salt'),
    c: 1,
    lg: 64,
    attendu:
      '55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783',
  },
  {
    secret: 'Password',
    sel: texte('NaCl'),
    c: 80000,
    lg: 64,
    attendu:
      '4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d',
  },
  {
    secret: '1234',
    sel: hexVersOctets('00112233445566778899aabbccddeeff'),
    c: 1000,
    lg: 32,
    attendu: 'b8ad0f1dacec0beb4f418fadcb2ee5939ef45823391bb89692028dd1b67e9cef',
  },
];

/** A page on a plain-http LAN address: only getRandomValues is left of Web Crypto. */
function sansContexteSecurise() {
  const vrai = globalThis.crypto;
  vi.stubGlobal('crypto', { getRandomValues: vrai.getRandomValues.bind(vrai) });
}

afterEach(() => vi.unstubAllGlobals());

const moteurs = [
  ['Web Crypto', () => expect(typeof globalThis.crypto.subtle?.digest).toBe('function')],
  ['repli sans contexte sécurisé (WebAssembly)', sansContexteSecurise],
  [
    'repli sans contexte sécurisé ni WebAssembly',
    () => {
      sansContexteSecurise();
      vi.stubGlobal('WebAssembly', undefined);
    },
  ],
] as const;

describe.each(moteurs)('%s', (_nom, preparer) => {
  it('SHA-256 gives the known answers for text and bytes', async () => {
    preparer();
    for (const [entree, attendu] of SHA256) {
      expect(await sha256Texte(entree), entree).toBe(attendu);
      expect(await sha256Hex(texte(entree)), entree).toBe(attendu);
      expect(sha256HexSync(entree), entree).toBe(attendu);
    }
  });

  it('PBKDF2-HMAC-SHA-256 gives the known answers', async () => {
    preparer();
    for (const v of PBKDF2) {
      expect(await pbkdf2Sha256Hex(v.secret, v.sel, v.c, v.lg), v.secret).toBe(v.attendu);
    }
  });

  it('UUIDs are version 4, lower case, and distinct', () => {
    preparer();
    const vus = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const u = uuidV4();
      expect(u).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      vus.add(u);
    }
    expect(vus.size).toBe(200);
  });
});

describe('PBKDF2 sur le SHA-256 WebAssembly', () => {
  it('les mêmes octets que l’implémentation de Node : clés longues, sels vides, plusieurs blocs', async () => {
    const { pbkdf2Sha256Wasm } = await import('./pbkdf2-wasm');
    const cas = [
      { secret: texte('123456'), sel: hexVersOctets('00112233445566778899aabbccddeeff'), c: 3000, lg: 32 },
      { secret: new Uint8Array(64).fill(7), sel: texte('bloc entier'), c: 2, lg: 32 },
      { secret: new Uint8Array(100).map((_, i) => i), sel: texte('clé plus longue qu’un bloc'), c: 5, lg: 70 },
      { secret: texte('é€😀'), sel: new Uint8Array(0), c: 1, lg: 16 },
    ];
    for (const v of cas) {
      const attendu = pbkdf2Sync(v.secret, v.sel, v.c, v.lg, 'sha256').toString('hex');
      expect(octetsVersHex(await pbkdf2Sha256Wasm(v.secret, v.sel, v.c, v.lg)), `${v.secret.length} ${v.c} ${v.lg}`).toBe(attendu);
    }
  });
});

describe('random and hexadecimal helpers', () => {
  it('aleatoireHex gives twice the byte count in lower-case digits', () => {
    expect(aleatoireHex()).toMatch(/^[0-9a-f]{32}$/);
    expect(aleatoireHex(100000)).toHaveLength(200000);
    expect(aleatoireHex(16)).not.toBe(aleatoireHex(16));
  });

  it('hex round-trips and malformed hex is refused', () => {
    const o = Uint8Array.from([0, 1, 15, 16, 255]);
    expect(octetsVersHex(o)).toBe('00010f10ff');
    expect(Array.from(hexVersOctets('00010F10ff'))).toEqual(Array.from(o));
    for (const mauvais of ['abc', 'zz', '0x12']) expect(() => hexVersOctets(mauvais), mauvais).toThrow();
  });

  it('refuses to draw without a cryptographic source rather than weaken', () => {
    vi.stubGlobal('crypto', undefined);
    expect(() => aleatoireHex()).toThrow('Aucune source aléatoire cryptographique disponible.');
    expect(() => uuidV4()).toThrow();
  });

  it('refuses nonsensical PBKDF2 parameters', async () => {
    await expect(pbkdf2Sha256Hex('x', texte('s'), 0)).rejects.toThrow();
    await expect(pbkdf2Sha256Hex('x', texte('s'), 1, 0)).rejects.toThrow();
  });
});

describe('AES-256-GCM under a PBKDF2 key', () => {
  // The derivation is pinned to PBKDF2's known-answer code path: the same bytes imported as a raw key
  // must open what the derived key sealed.
  it('derives the key PBKDF2 gives, and encrypts with it', async () => {
    const sel = hexVersOctets('00112233445566778899aabbccddeeff');
    const cle = await deriverCleAesGcm('1234', sel, 1000);
    expect(cle.extractable).toBe(false);
    expect(cle.usages.sort()).toEqual(['decrypt', 'encrypt']);
    expect(cle.algorithm).toMatchObject({ name: 'AES-GCM', length: 256 });
    const brute = await crypto.subtle.importKey(
      'raw',
      new Uint8Array(await pbkdf2Sha256(texte('1234'), sel, 1000)),
      'AES-GCM',
      false,
      ['decrypt'],
    );
    const iv = new Uint8Array(12).fill(7);
    const chiffre = await chiffrerAesGcm(cle, iv, texte('é€ clair'));
    expect(chiffre.length).toBe(texte('é€ clair').length + 16);
    const clair = new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv }, brute, new Uint8Array(chiffre)));
    expect(new TextDecoder().decode(clair)).toBe('é€ clair');
  });

  it('refuses a wrong key and a changed byte', async () => {
    const sel = new Uint8Array(16);
    const iv = new Uint8Array(12);
    const chiffre = await chiffrerAesGcm(await deriverCleAesGcm('bonne phrase', sel, 10), iv, texte('secret'));
    await expect(dechiffrerAesGcm(await deriverCleAesGcm('autre phrase', sel, 10), iv, chiffre)).rejects.toThrow();
    const abime = chiffre.slice();
    abime[0] ^= 1;
    const cle = await deriverCleAesGcm('bonne phrase', sel, 10);
    await expect(dechiffrerAesGcm(cle, iv, abime)).rejects.toThrow();
    expect(new TextDecoder().decode(await dechiffrerAesGcm(cle, iv, chiffre))).toBe('secret');
  });

  it('says so, rather than weaken, where Web Crypto is missing', async () => {
    sansContexteSecurise();
    await expect(deriverCleAesGcm('phrase', new Uint8Array(16), 1)).rejects.toThrow(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  });
});
