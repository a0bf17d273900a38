import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CLE_JETON,
  CLE_MODE_SECONDAIRE,
  CLE_RECONNEXION,
  CLE_URL_MAITRE,
  lireJetonWifi,
  lireReconnexion,
  lireUrlMaitre,
  memoriserJetonWifi,
  memoriserModeSecondaire,
  memoriserReconnexion,
  memoriserUrlMaitre,
  urlRouteWifi,
} from './stockage-collaborateur';

const SECRET = 'a'.repeat(64);

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
  document.head.innerHTML = '';
});

describe('stockage du collaborateur', () => {
  it('adresse du poste : sans « / » final, effacée quand vide', () => {
    memoriserUrlMaitre('  http://10.0.0.1:47820//  ');
    expect(localStorage.getItem(CLE_URL_MAITRE)).toBe('http://10.0.0.1:47820');
    localStorage.setItem(CLE_URL_MAITRE, 'http://10.0.0.1:47820/');
    expect(lireUrlMaitre()).toBe('http://10.0.0.1:47820');
    memoriserUrlMaitre('   ');
    expect(localStorage.getItem(CLE_URL_MAITRE)).toBeNull();
  });

  it('un registre compte seulement avec identifiant et secret non vides', () => {
    const cas: Array<[string | null, unknown]> = [
      [JSON.stringify({ identifiant: 'awa', reconnect_secret: SECRET, master_url: 'http://10.0.0.1:47820' }), { identifiant: 'awa', reconnect_secret: SECRET, master_url: 'http://10.0.0.1:47820' }],
      [JSON.stringify({ identifiant: 'awa', reconnect_secret: SECRET, master_url: 7 }), { identifiant: 'awa', reconnect_secret: SECRET, master_url: '' }],
      [JSON.stringify({ identifiant: 'awa', reconnect_secret: '' }), null],
      [JSON.stringify({ identifiant: '', reconnect_secret: SECRET }), null],
      [JSON.stringify({ identifiant: 3, reconnect_secret: SECRET }), null],
      ['[1,2]', null],
      ['pas du json', null],
      [null, null],
    ];
    for (const [texte, attendu] of cas) {
      if (texte === null) localStorage.removeItem(CLE_RECONNEXION);
      else localStorage.setItem(CLE_RECONNEXION, texte);
      expect(lireReconnexion(), String(texte)).toEqual(attendu);
    }
  });

  it('mémoriser un registre lève le drapeau et garde son adresse ; l’effacer ne touche que lui', () => {
    memoriserReconnexion({ identifiant: 'awa', reconnect_secret: SECRET, master_url: 'http://10.0.0.1:47820/' });
    expect(localStorage.getItem(CLE_MODE_SECONDAIRE)).toBe('1');
    expect(lireUrlMaitre()).toBe('http://10.0.0.1:47820');
    memoriserReconnexion(null);
    expect(lireReconnexion()).toBeNull();
    expect(localStorage.getItem(CLE_MODE_SECONDAIRE)).toBe('1');
    expect(lireUrlMaitre()).toBe('http://10.0.0.1:47820');
  });

  it('quitter le mode collaborateur oublie drapeau, registre et adresse ensemble', () => {
    memoriserReconnexion({ identifiant: 'awa', reconnect_secret: SECRET, master_url: 'http://10.0.0.1:47820' });
    memoriserModeSecondaire(false);
    expect([CLE_MODE_SECONDAIRE, CLE_RECONNEXION, CLE_URL_MAITRE].map((c) => localStorage.getItem(c))).toEqual([null, null, null]);
  });

  it('le jeton vit en stockage de session', () => {
    memoriserJetonWifi('t1');
    expect(sessionStorage.getItem(CLE_JETON)).toBe('t1');
    expect(lireJetonWifi()).toBe('t1');
    memoriserJetonWifi(null);
    expect(lireJetonWifi()).toBe('');
  });

  it('un stockage qui lève se lit vide et ignore les écritures', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('refusé', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('plein', 'QuotaExceededError');
    });
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(() => {
      throw new DOMException('refusé', 'SecurityError');
    });
    expect(() => {
      memoriserUrlMaitre('http://10.0.0.1:47820');
      memoriserModeSecondaire(true);
      memoriserModeSecondaire(false);
      memoriserReconnexion({ identifiant: 'awa', reconnect_secret: SECRET, master_url: '' });
      memoriserJetonWifi('t');
    }).not.toThrow();
    expect([lireUrlMaitre(), lireReconnexion(), lireJetonWifi()]).toEqual(['', null, '']);
  });

  it('routes : même origine sur une page servie par l’hôte, sinon à l’adresse mémorisée', () => {
    expect(urlRouteWifi('/api/wifi/info')).toBe('/api/wifi/info');
    memoriserUrlMaitre('http://10.0.0.1:47820');
    expect(urlRouteWifi('/api/wifi/info')).toBe('http://10.0.0.1:47820/api/wifi/info');
    document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
    expect(urlRouteWifi('/api/wifi/info')).toBe('/api/wifi/info');
  });
});
