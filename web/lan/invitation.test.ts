import { describe, expect, it } from 'vitest';
import { adresseDecouverteValide } from './decouverte';
import { libelleAppareil, lireInvitation, type InvitationLue } from './invitation';

describe('lireInvitation', () => {
  const cas: Array<[string, InvitationLue]> = [
    [
      'http://192.168.1.20:47820/rejoindre-equipe?invite=042917&express=1',
      { code: '042917', baseDetectee: 'http://192.168.1.20:47820' },
    ],
    ['  http://10.0.0.2:47820/rejoindre-equipe?invite=123456  ', { code: '123456', baseDetectee: 'http://10.0.0.2:47820' }],
    ['HTTP://10.0.0.2:47820/?INVITE=654321', { code: '654321', baseDetectee: 'HTTP://10.0.0.2:47820' }],
    ['/rejoindre-equipe?express=1&invite=111222', { code: '111222' }],
    ['04 29 17', { code: '042917' }],
    ['042917', { code: '042917' }],
    // Seven digits: not a link; the first six digits of the whole text, those of the address included.
    ['http://192.168.1.20:47820/rejoindre-equipe?invite=0429171', { code: '192168' }],
    ['xinvite=123456', { code: '123456' }],
    ['?invite=12345a', { code: '12345' }],
    ['code : 12', { code: '12' }],
    ['', { code: '' }],
  ];
  it.each(cas)('%j', (texte, attendu) => {
    expect(lireInvitation(texte)).toEqual(attendu);
  });
});

describe('libelleAppareil', () => {
  const cas: Array<[string, string]> = [
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile Safari/537.36', 'Téléphone Android'],
    ['Mozilla/5.0 (Windows NT 10.0; Android) Gecko', 'Téléphone Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/126', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'Ordinateur Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126 Safari/537.36', 'Appareil collaborateur'],
    ['', 'Appareil collaborateur'],
  ];
  it.each(cas)('%s', (agent, attendu) => {
    expect(libelleAppareil(agent)).toBe(attendu);
  });
});

describe('adresseDecouverteValide', () => {
  const PAQUET = 'com.zorvel.farnolt';
  const cas: Array<[string, unknown, string | null]> = [
    ['réponse du répondeur', { ok: true, pkg: 'com.zorvel.farnolt', structure_nom: 'Club', url_base: 'http://192.168.1.20:47820' }, 'http://192.168.1.20:47820'],
    ['paquet en majuscules', { ok: true, pkg: 'COM.Zorvel.Farnolt', url_base: 'http://10.0.0.1:47821' }, 'http://10.0.0.1:47821'],
    ['sonde HTTP, sans paquet', { ok: true, url_base: 'http://192.168.43.1:47820' }, 'http://192.168.43.1:47820'],
    ['autre paquet', { ok: true, pkg: 'com.autre.app', url_base: 'http://192.168.1.20:47820' }, null],
    ['paquet non textuel', { ok: true, pkg: null, url_base: 'http://192.168.1.20:47820' }, null],
    ['ok absent', { url_base: 'http://192.168.1.20:47820' }, null],
    ['ok en texte', { ok: 'true', url_base: 'http://192.168.1.20:47820' }, null],
    ['https', { ok: true, url_base: 'https://192.168.1.20:47820' }, null],
    ['nom d’hôte', { ok: true, url_base: 'http://attaquant.example:47820' }, null],
    ['chemin en plus', { ok: true, url_base: 'http://192.168.1.20:47820/piege' }, null],
    ['identifiants dans l’adresse', { ok: true, url_base: 'http://x@192.168.1.20:47820' }, null],
    ['octet 256', { ok: true, url_base: 'http://192.168.1.256:47820' }, null],
    ['zéro en tête', { ok: true, url_base: 'http://192.168.01.20:47820' }, null],
    ['sans port', { ok: true, url_base: 'http://192.168.1.20' }, null],
    ['port 0', { ok: true, url_base: 'http://192.168.1.20:0' }, null],
    ['port 65536', { ok: true, url_base: 'http://192.168.1.20:65536' }, null],
    ['port 65535', { ok: true, url_base: 'http://192.168.1.20:65535' }, 'http://192.168.1.20:65535'],
    ['pas un objet', 'http://192.168.1.20:47820', null],
  ];
  it.each(cas)('%s', (_nom, reponse, attendu) => {
    expect(adresseDecouverteValide(reponse, PAQUET)).toBe(attendu);
  });
});
