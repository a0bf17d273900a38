import { describe, expect, it } from 'vitest';
import { randomBytes } from 'node:crypto';
import {
  base64EnOctets,
  base64UrlEnOctets,
  MESSAGE_BASE64_INVALIDE,
  octetsEnBase64,
  octetsEnBase64Url,
  texteEnBase64,
} from './base64';

const tousLesOctets = Uint8Array.from({ length: 256 }, (_, i) => i);

describe('encodage et décodage', () => {
  // Node's own codec is the reference; sizes cross the tails and the encoder's slice boundary.
  it.each([
    ['vide', new Uint8Array()],
    ['un octet (deux signes de remplissage)', new Uint8Array([0xfb])],
    ['deux octets (un signe de remplissage)', new Uint8Array([0xff, 0x00])],
    ['trois octets', new Uint8Array([0, 255, 128])],
    ['les 256 valeurs', tousLesOctets],
    ['les 256 valeurs à rebours, sans les deux dernières', tousLesOctets.slice(2).reverse()],
    ['une tranche exacte', new Uint8Array(randomBytes(3 * 65_536))],
    ['une tranche et un octet', new Uint8Array(randomBytes(3 * 65_536 + 1))],
    ['1 000 000 octets aléatoires', new Uint8Array(randomBytes(1_000_000))],
    ['1 000 001 octets aléatoires', new Uint8Array(randomBytes(1_000_001))],
  ])('%s', (_nom, octets) => {
    const reference = Buffer.from(octets);
    const standard = octetsEnBase64(octets);
    expect(standard).toBe(reference.toString('base64'));
    expect(Buffer.from(base64EnOctets(standard)).equals(reference)).toBe(true);
    const url = octetsEnBase64Url(octets);
    expect(url).toBe(reference.toString('base64url'));
    expect(Buffer.from(base64UrlEnOctets(url)).equals(reference)).toBe(true);
  });

  it('encode le texte en UTF-8, pas en codes de caractère', () => {
    expect(texteEnBase64('é')).toBe('w6k=');
    expect(texteEnBase64('Cotisation réglée €')).toBe(Buffer.from('Cotisation réglée €', 'utf8').toString('base64'));
  });

  it('donne un tableau de la taille exacte, sur un tampon à lui', () => {
    const octets = base64EnOctets('AQID');
    expect(octets.byteLength).toBe(3);
    expect(octets.buffer.byteLength).toBe(3);
  });
});

describe('lecture tolérante', () => {
  it.each<[string, string, number[]]>([
    ['remplissage omis', 'QQ', [0x41]],
    ['remplissage omis après deux octets', 'QUI', [0x41, 0x42]],
    ['lignes coupées et espaces', ' QUJD\r\nREVG\tRw== \n', [0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47]],
    ['bits de fin non nuls ignorés', 'QR==', [0x41]],
    ['blancs seuls', ' \n', []],
  ])('%s', (_nom, texte, attendu) => {
    expect([...base64EnOctets(texte)]).toEqual(attendu);
  });

  it("l'alphabet URL lit aussi + et /", () => {
    expect([...base64UrlEnOctets('-_8')]).toEqual([251, 255]);
    expect([...base64UrlEnOctets('+/8=')]).toEqual([251, 255]);
  });
});

describe('texte refusé', () => {
  it.each([
    ['caractère hors alphabet', '%%%'],
    ['alphabet URL dans le standard', '-_8='],
    ['caractère non ASCII', 'QUJ\u00e9'],
    ['caractère au-delà de Latin-1', 'QUJ\u20ac'],
    ['tabulation verticale', 'QU\vJD'],
    ['un chiffre seul en fin', 'QUJDR'],
    ['un chiffre seul', 'A'],
    ['remplissage trop long', 'QQ==='],
    ['remplissage trop court', 'QQ='],
    ['remplissage sans chiffre', '===='],
    ['remplissage sur un groupe complet', 'QUJD='],
    ['données après le remplissage', 'QQ==QUJD'],
    ['remplissage au milieu', 'Q=Q='],
  ])('%s', (_nom, texte) => {
    expect(() => base64EnOctets(texte)).toThrow(MESSAGE_BASE64_INVALIDE);
  });
});
