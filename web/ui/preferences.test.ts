import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  appliquerAffichageFormulaire,
  appliquerTheme,
  basculerClasseTelephone,
  CLE_AFFICHAGE_BUREAU,
  CLE_AFFICHAGE_TELEPHONE,
  estMiseEnPageTelephone,
  lireAffichageFormulaire,
  lireTheme,
} from './preferences';

/** A window of this size, with or without a touch screen. */
function fenetre(largeur: number, hauteur: number, tactile = false) {
  Object.defineProperty(window, 'innerWidth', { value: largeur, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: hauteur, configurable: true });
  window.matchMedia = ((requete: string) => ({ matches: tactile && requete === '(pointer: coarse)' })) as typeof window.matchMedia;
}

const enregistre = (cle: string) => JSON.parse(localStorage.getItem(cle) ?? 'null');
const stocker = (cle: string, valeur: unknown) => localStorage.setItem(cle, typeof valeur === 'string' ? valeur : JSON.stringify(valeur));

beforeEach(() => {
  localStorage.clear();
  fenetre(1280, 900);
});
afterEach(() => {
  vi.restoreAllMocks();
  document.documentElement.removeAttribute('style');
});

describe('le test du téléphone', () => {
  it.each([
    [639, 900, false, true],
    [640, 900, false, false],
    [900, 400, true, true],
    [930, 400, true, false],
    [900, 400, false, false],
    [900, 501, true, false],
  ])('%i × %i, tactile %s → %s', (l, h, tactile, attendu) => {
    fenetre(l, h, tactile);
    expect(estMiseEnPageTelephone()).toBe(attendu);
    expect(basculerClasseTelephone()).toBe(attendu);
    expect(document.documentElement.classList.contains('zorvel-apk-phone')).toBe(attendu);
  });
});

describe('le thème', () => {
  it.each([
    ['rien', {}, undefined, 'clair'],
    ['clé de l’appareil', { 'zorvel-theme': 'sombre' }, 'c1', 'sombre'],
    ['l’appareil avant le compte', { 'zorvel-theme': 'clair', 'zorvel-theme-c1': 'sombre' }, 'c1', 'clair'],
    ['le compte quand l’appareil n’a rien de valable', { 'zorvel-theme': 'noir', 'zorvel-theme-c1': 'sombre' }, 'c1', 'sombre'],
  ])('%s', (_nom, stockes, compte, attendu) => {
    for (const [c, v] of Object.entries(stockes)) stocker(c, v);
    expect(lireTheme(compte)).toBe(attendu);
  });

  it('un compte passé en sombre : un autre compte du même appareil le voit aussi', () => {
    appliquerTheme('sombre', 'c1');
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
    expect([localStorage.getItem('zorvel-theme'), localStorage.getItem('zorvel-theme-c1')]).toEqual(['sombre', 'sombre']);
    expect(lireTheme('c2')).toBe('sombre');
  });
});

describe('les réglages des champs', () => {
  it.each([
    ['rien : défauts du bureau', {}, undefined, { hauteurChampPx: 44, espacementLibellePx: 8 }],
    ['70 → 56, 1 → 2', { [CLE_AFFICHAGE_BUREAU]: { hauteurChampPx: 70, espacementLibellePx: 1 } }, undefined, { hauteurChampPx: 56, espacementLibellePx: 2 }],
    ['« abc » et 0 → défauts', { [CLE_AFFICHAGE_BUREAU]: { hauteurChampPx: 0, espacementLibellePx: 'abc' } }, undefined, { hauteurChampPx: 44, espacementLibellePx: 8 }],
    ['JSON illisible → défauts', { [CLE_AFFICHAGE_BUREAU]: '{pas du json' }, undefined, { hauteurChampPx: 44, espacementLibellePx: 8 }],
    ['un nombre seul → défauts', { [CLE_AFFICHAGE_BUREAU]: '48' }, undefined, { hauteurChampPx: 44, espacementLibellePx: 8 }],
    [
      'la clé du compte d’abord',
      { [CLE_AFFICHAGE_BUREAU]: { hauteurChampPx: 50, espacementLibellePx: 10 }, [`${CLE_AFFICHAGE_BUREAU}-c1`]: { hauteurChampPx: 42, espacementLibellePx: 4 } },
      'c1',
      { hauteurChampPx: 42, espacementLibellePx: 4 },
    ],
    ['un nouveau compte part de l’appareil', { [CLE_AFFICHAGE_BUREAU]: { hauteurChampPx: 50, espacementLibellePx: 10 } }, 'c2', { hauteurChampPx: 50, espacementLibellePx: 10 }],
  ])('%s', (_nom, stockes, compte, attendu) => {
    for (const [c, v] of Object.entries(stockes)) stocker(c, v);
    expect(lireAffichageFormulaire(compte)).toEqual(attendu);
  });

  it('sur téléphone, 44/8 non choisis deviennent 40/2, réécrits sous les deux clés', () => {
    fenetre(390, 844);
    stocker(`${CLE_AFFICHAGE_TELEPHONE}-c1`, { hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: false, versionSchema: 2 });
    expect(lireAffichageFormulaire('c1')).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    const attendu = { hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 };
    expect(enregistre(CLE_AFFICHAGE_TELEPHONE)).toEqual(attendu);
    expect(enregistre(`${CLE_AFFICHAGE_TELEPHONE}-c1`)).toEqual(attendu);
  });

  it('sur téléphone, 44/8 choisis par l’utilisateur restent, lecture après lecture', () => {
    fenetre(390, 844);
    appliquerAffichageFormulaire({ hauteurChampPx: 44, espacementLibellePx: 8 }, 'c1', true);
    expect(lireAffichageFormulaire('c1')).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    // The root applies them again without a flag: the stored one is kept.
    appliquerAffichageFormulaire({ hauteurChampPx: 44, espacementLibellePx: 8 }, 'c1');
    expect(lireAffichageFormulaire('c1')).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(enregistre(`${CLE_AFFICHAGE_TELEPHONE}-c1`).personnaliseParUtilisateur).toBe(true);
  });

  it('appliquer borne, pose les variables CSS et écrit la clé de la mise en page', () => {
    expect(appliquerAffichageFormulaire({ hauteurChampPx: 99, espacementLibellePx: 3 }, 'c1')).toEqual({ hauteurChampPx: 56, espacementLibellePx: 3 });
    const style = document.documentElement.style;
    expect([style.getPropertyValue('--zorvel-field-height'), style.getPropertyValue('--zorvel-label-gap')]).toEqual(['56px', '3px']);
    const attendu = { hauteurChampPx: 56, espacementLibellePx: 3, personnaliseParUtilisateur: false, versionSchema: 2 };
    expect(enregistre(CLE_AFFICHAGE_BUREAU)).toEqual(attendu);
    expect(enregistre(`${CLE_AFFICHAGE_BUREAU}-c1`)).toEqual(attendu);
    expect(localStorage.getItem(CLE_AFFICHAGE_TELEPHONE)).toBeNull();
  });

  it('un stockage qui lève : « clair », les défauts, et rien ne lève', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    expect(lireTheme('c1')).toBe('clair');
    expect(lireAffichageFormulaire('c1')).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(() => appliquerTheme('sombre', 'c1')).not.toThrow();
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
    expect(appliquerAffichageFormulaire({ hauteurChampPx: 48, espacementLibellePx: 6 }, 'c1', true)).toEqual({ hauteurChampPx: 48, espacementLibellePx: 6 });
    fenetre(390, 844);
    expect(lireAffichageFormulaire('c1')).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
  });

  it('un localStorage dont l’accès même lève', () => {
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('refusé', 'SecurityError');
    });
    expect(lireTheme()).toBe('clair');
    expect(() => appliquerAffichageFormulaire({ hauteurChampPx: 48, espacementLibellePx: 6 })).not.toThrow();
  });
});
