import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  acquitterBienvenueMaj,
  CLE_ANCRE_RAPPEL,
  CLE_DERNIERE_VERIFICATION,
  CLE_DERNIERE_VERSION_VUE,
  CLE_VERSION_BIENVENUE,
  lireDerniereVerification,
  PERIODE_RAPPEL_MS,
  rappelMajDu,
  versionBienvenueMaj,
} from './rappel';

const T0 = Date.UTC(2026, 11, 2, 9, 0, 0);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('rappelMajDu', () => {
  it("pose l'ancre au premier appel, puis est dû 30 jours et 1 ms plus tard", () => {
    expect(rappelMajDu(T0)).toBe(false);
    expect(localStorage.getItem(CLE_ANCRE_RAPPEL)).toBe(String(T0));
    expect(rappelMajDu(T0 + PERIODE_RAPPEL_MS)).toBe(false);
    expect(rappelMajDu(T0 + PERIODE_RAPPEL_MS + 1)).toBe(true);
    // The anchor is not moved by later calls.
    expect(localStorage.getItem(CLE_ANCRE_RAPPEL)).toBe(String(T0));
  });

  it('une vérification repart pour 30 jours, quelle que soit l’ancre', () => {
    rappelMajDu(T0);
    const verification = T0 + 40 * 86_400_000;
    localStorage.setItem(CLE_DERNIERE_VERIFICATION, String(verification));
    expect(rappelMajDu(verification + 1)).toBe(false);
    expect(rappelMajDu(verification + PERIODE_RAPPEL_MS + 1)).toBe(true);
  });

  it.each(['0', 'abc', '-5', ''])('une dernière vérification « %s » est ignorée : l’ancre décide', (valeur) => {
    localStorage.setItem(CLE_DERNIERE_VERIFICATION, valeur);
    localStorage.setItem(CLE_ANCRE_RAPPEL, String(T0));
    expect(rappelMajDu(T0 + PERIODE_RAPPEL_MS + 1)).toBe(true);
    expect(lireDerniereVerification()).toBeNull();
  });

  it('une ancre illisible ne rend jamais le rappel dû', () => {
    localStorage.setItem(CLE_ANCRE_RAPPEL, 'abc');
    expect(rappelMajDu(T0 + 10 * PERIODE_RAPPEL_MS)).toBe(false);
  });

  it('un stockage qui échoue : pas de rappel, aucune exception', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('refusé', 'SecurityError');
    });
    expect(rappelMajDu(T0)).toBe(false);
    expect(lireDerniereVerification()).toBeNull();
    expect(versionBienvenueMaj('2.2.0')).toBeNull();
    expect(() => acquitterBienvenueMaj('2.2.0')).not.toThrow();
  });
});

describe('versionBienvenueMaj', () => {
  it('aucune carte à la première installation', () => {
    expect(versionBienvenueMaj('2.2.0')).toBeNull();
    expect(localStorage.getItem(CLE_DERNIERE_VERSION_VUE)).toBe('2.2.0');
    expect(versionBienvenueMaj('2.2.0')).toBeNull();
  });

  it('de 2.1.0 à 2.2.0 : la carte reste due, redémarrages compris, jusqu’à « Fermer »', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.1.0');
    expect(versionBienvenueMaj('2.2.0')).toBe('2.2.0');
    expect(localStorage.getItem(CLE_VERSION_BIENVENUE)).toBe('2.2.0');
    expect(versionBienvenueMaj('2.2.0')).toBe('2.2.0'); // the next start
    acquitterBienvenueMaj('2.2.0');
    expect(localStorage.getItem(CLE_VERSION_BIENVENUE)).toBeNull();
    expect(versionBienvenueMaj('2.2.0')).toBeNull();
  });

  it("sans argument, c'est la version de l'application qui compte", () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.1.9');
    expect(versionBienvenueMaj()).toBe('2.2.0');
  });

  it('aucune carte après un retour à une version plus ancienne', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.3.0');
    expect(versionBienvenueMaj('2.2.0')).toBeNull();
    expect(localStorage.getItem(CLE_DERNIERE_VERSION_VUE)).toBe('2.2.0');
  });

  it('une écriture refusée après la carte ne la perd pas', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.1.0');
    const origine = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, cle: string, valeur: string) {
      if (cle === CLE_DERNIERE_VERSION_VUE) throw new DOMException('plein', 'QuotaExceededError');
      origine.call(this, cle, valeur);
    });
    expect(versionBienvenueMaj('2.2.0')).toBeNull();
    vi.restoreAllMocks();
    expect(versionBienvenueMaj('2.2.0')).toBe('2.2.0');
  });
});
