import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import {
  choisirVersionQr,
  coderDonneesQr,
  construireMatriceQr,
  genererQrSvg,
  multiplierGf256,
  octetsMaxQr,
  polynomeGenerateur,
  resteReedSolomon,
  tableExpGf256,
  tableLogGf256,
  texteTientDansQr,
  versionInfoQr,
} from './qr';

const octetsDe = (texte: string) => new TextEncoder().encode(texte);
const texteDeLongueur = (n: number) => Array.from({ length: n }, (_, i) => String.fromCharCode(97 + (i % 26))).join('');

describe('GF(256) et Reed-Solomon', () => {
  it('les tables sont inverses et le produit suit le polynôme 0x11D', () => {
    expect(tableExpGf256).toHaveLength(512);
    expect(tableLogGf256).toHaveLength(256);
    expect(tableExpGf256[8]).toBe(0x1d);
    for (let x = 1; x < 256; x++) expect(tableExpGf256[tableLogGf256[x]]).toBe(x);
    expect(tableExpGf256[300]).toBe(tableExpGf256[45]);
    expect(multiplierGf256(0, 7)).toBe(0);
    expect(multiplierGf256(7, 0)).toBe(0);
    expect(multiplierGf256(0x80, 2)).toBe(0x1d);
  });

  it('le générateur de degré 7 a les coefficients de la norme', () => {
    expect(polynomeGenerateur(7)).toEqual([1, 127, 122, 154, 164, 11, 68, 117]);
  });

  it('"HELLO WORLD" en 1-M donne les dix octets de correction connus', () => {
    const donnees = [32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17];
    expect(resteReedSolomon(donnees, 10)).toEqual([196, 35, 39, 119, 235, 215, 231, 226, 93, 23]);
  });
});

describe('version et données', () => {
  it.each([
    [0, 1],
    [17, 1],
    [18, 2],
    [54, 4],
    [78, 4],
    [79, 5],
    [192, 8],
    [300, 8],
  ])('%i octets → version %i', (octets, version) => {
    expect(choisirVersionQr(octets)).toBe(version);
  });

  it.each([
    [17, 21],
    [18, 25],
    [66, 33],
    [300, 49],
  ])('%i octets → symbole de %i modules', (octets, taille) => {
    expect(construireMatriceQr(octetsDe(texteDeLongueur(octets)))).toHaveLength(taille);
  });

  it('le texte vide tient en version 1 : en-tête, terminateur puis bourrage 236/17', () => {
    const mots = coderDonneesQr(new Uint8Array(0), 1);
    expect(mots).toHaveLength(26);
    expect(mots.slice(0, 19)).toEqual([0x40, 0x00, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17, 236]);
  });

  it('deux blocs sont entrelacés colonne par colonne', () => {
    const octets = octetsDe(texteDeLongueur(120));
    const mots = coderDonneesQr(octets, 6);
    expect(mots).toHaveLength(136 + 2 * 18);
    // Block one opens with the header (0100, then the count 120 = 0x78); block two opens at data codeword
    // 68, which straddles text bytes 66 and 67 because the header shifts the bytes by four bits.
    expect(mots[0]).toBe(0x47);
    expect(mots[1]).toBe(((octets[66] & 0xf) << 4) | (octets[67] >> 4));
    expect(mots[2]).toBe(0x80 | (octets[0] >> 4));
  });

  it('les versions 7 et 8 portent leurs informations de version, deux fois', () => {
    for (const [octets, version] of [
      [150, 7],
      [192, 8],
    ]) {
      const m = construireMatriceQr(octetsDe(texteDeLongueur(octets)));
      const n = m.length;
      let haut = 0;
      let bas = 0;
      for (let i = 17; i >= 0; i--) {
        const ligne = Math.floor(i / 3);
        const colonne = n - 11 + (i % 3);
        haut = (haut << 1) | (m[ligne][colonne] ? 1 : 0);
        bas = (bas << 1) | (m[colonne][ligne] ? 1 : 0);
      }
      expect(haut, `version ${version}`).toBe(versionInfoQr[version]);
      expect(bas, `version ${version}`).toBe(versionInfoQr[version]);
    }
  });

  it('au-delà de la version 8, seuls les 192 premiers octets sont codés', () => {
    expect(octetsMaxQr).toBe(192);
    const long = octetsDe(texteDeLongueur(300));
    expect(coderDonneesQr(long, 8)).toEqual(coderDonneesQr(long.subarray(0, 192), 8));
    expect(texteTientDansQr(texteDeLongueur(192))).toBe(true);
    expect(texteTientDansQr(texteDeLongueur(193))).toBe(false);
  });
});

describe('image SVG', () => {
  it('un chemin unique dans une zone de silence de 4 modules, à la taille demandée', () => {
    const uri = genererQrSvg('ABC', 200);
    expect(uri.startsWith('data:image/svg+xml;charset=utf-8,')).toBe(true);
    const svg = decodeURIComponent(uri.slice('data:image/svg+xml;charset=utf-8,'.length));
    expect(svg).toContain('xmlns="http://www.w3.org/2000/svg"');
    expect(svg).toContain('viewBox="0 0 29 29"');
    expect(svg).toContain('width="200" height="200"');
    expect(svg).toContain('fill="#FFFFFF"');
    expect(svg.match(/<path /g)).toHaveLength(1);
    // The top-left finder's corner module sits at (4, 4).
    expect(svg).toContain('d="M4,4h1v1h-1z');
    expect(genererQrSvg('ABC')).toContain('width%3D%22220%22');
  });
});

// Decoding with an independent reader (Debian librsvg2-bin and zbar-tools) proves the symbol is standard.
describe('lecture par un lecteur QR', () => {
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-qr-'));
  afterAll(() => rmSync(dossier, { recursive: true, force: true }));

  const lire = (uri: string, nom: string): string => {
    const svg = join(dossier, `${nom}.svg`);
    const png = join(dossier, `${nom}.png`);
    writeFileSync(svg, decodeURIComponent(uri.slice(uri.indexOf(',') + 1)));
    execFileSync('rsvg-convert', ['-w', '600', '-h', '600', '-o', png, svg]);
    try {
      return execFileSync('zbarimg', ['--raw', '-q', png], { encoding: 'utf8' }).replace(/\n$/, '');
    } catch {
      return '<illisible>';
    }
  };

  const lien = 'http://192.168.1.20:47820/?rejoindre=1&code=9F3K2P&hote=Bureau-A01';
  const accentue = 'Équipe « Réseau » : invitation à rejoindre le club — café, thé, crème!';
  it.each([
    ['vide', ''],
    ['17 octets', texteDeLongueur(17)],
    ['18 octets', texteDeLongueur(18)],
    ['40 octets (version 3)', texteDeLongueur(40)],
    ['66 octets (lien)', lien],
    ['80 octets UTF-8', accentue],
    ['120 octets (version 6, deux blocs)', texteDeLongueur(120)],
    ['150 octets', texteDeLongueur(150)],
    ['300 octets', texteDeLongueur(300)],
  ])('%s', (nom, texte) => {
    if (nom === '66 octets (lien)') expect(octetsDe(texte)).toHaveLength(66);
    if (nom === '80 octets UTF-8') expect(octetsDe(texte)).toHaveLength(80);
    const attendu = texte.slice(0, octetsMaxQr);
    expect(lire(genererQrSvg(texte, 200), nom.replace(/\W/g, '_'))).toBe(attendu);
  });
});
