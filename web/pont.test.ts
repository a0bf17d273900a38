import { afterEach, describe, expect, it, vi } from 'vitest';
import { nomsPontBureau } from './identite';
import {
  ecouterBoutonRetourMobile,
  estShellNatif,
  obtenirPontBureau,
  obtenirPontMobile,
  plateformeCourante,
} from './pont';

const g = globalThis as unknown as Record<string, unknown>;
const invoke = async () => null;

function capacitor(natif: boolean, avecPlugin = true) {
  return { isNativePlatform: () => natif, Plugins: avecPlugin ? { ZorvelNative: { saveFile() {} } } : {} };
}

afterEach(() => {
  delete g[nomsPontBureau.global];
  delete g[nomsPontBureau.interne];
  delete g.Capacitor;
});

describe('détection du shell', () => {
  const cas: Array<{ nom: string; globals: Record<string, unknown>; bureau: boolean; mobile: boolean; natif: boolean; plateforme: string }> = [
    { nom: 'navigateur nu', globals: {}, bureau: false, mobile: false, natif: false, plateforme: 'web' },
    { nom: 'pont de bureau', globals: { [nomsPontBureau.global]: { core: { invoke } } }, bureau: true, mobile: false, natif: true, plateforme: 'windows' },
    { nom: 'pont interne seul', globals: { [nomsPontBureau.interne]: { invoke } }, bureau: true, mobile: false, natif: true, plateforme: 'windows' },
    { nom: 'global public sans invoke', globals: { [nomsPontBureau.global]: { core: {} } }, bureau: false, mobile: false, natif: false, plateforme: 'web' },
    { nom: 'shell mobile non natif', globals: { Capacitor: capacitor(false) }, bureau: false, mobile: false, natif: false, plateforme: 'web' },
    { nom: 'natif sans greffon', globals: { Capacitor: capacitor(true, false) }, bureau: false, mobile: false, natif: false, plateforme: 'web' },
    { nom: 'greffon natif', globals: { Capacitor: capacitor(true) }, bureau: false, mobile: true, natif: true, plateforme: 'android' },
    { nom: 'les deux', globals: { Capacitor: capacitor(true), [nomsPontBureau.global]: { core: { invoke } } }, bureau: true, mobile: true, natif: true, plateforme: 'android' },
    { nom: 'greffon qui lève', globals: { Capacitor: { isNativePlatform: () => { throw new Error('x'); } } }, bureau: false, mobile: false, natif: false, plateforme: 'web' },
  ];
  it.each(cas)('$nom', ({ globals, bureau, mobile, natif, plateforme }) => {
    Object.assign(g, globals);
    expect(obtenirPontBureau() !== null).toBe(bureau);
    expect(obtenirPontMobile() !== null).toBe(mobile);
    expect(estShellNatif()).toBe(natif);
    expect(plateformeCourante()).toBe(plateforme);
  });

  it('le pont interne est enveloppé dans un objet qui ne porte que invoke', () => {
    g[nomsPontBureau.interne] = { invoke, autre: 1 };
    expect(Object.keys(obtenirPontBureau()!)).toEqual(['invoke']);
  });

  it('ne met rien en cache : un pont installé plus tard est trouvé', () => {
    expect(obtenirPontBureau()).toBeNull();
    g[nomsPontBureau.global] = { core: { invoke } };
    expect(obtenirPontBureau()).not.toBeNull();
  });
});

describe('bouton retour du shell mobile', () => {
  const app = (reponse: unknown) => {
    const addListener = vi.fn(() => reponse);
    g.Capacitor = { isNativePlatform: () => true, Plugins: { App: { addListener } } };
    return addListener;
  };

  it('hors du shell mobile, rien n’est enregistré', () => {
    g.Capacitor = { isNativePlatform: () => false, Plugins: { App: { addListener: vi.fn() } } };
    const retirer = ecouterBoutonRetourMobile(() => {});
    expect(() => retirer()).not.toThrow();
    expect((g.Capacitor as { Plugins: { App: { addListener: () => void } } }).Plugins.App.addListener).not.toHaveBeenCalled();
  });

  it.each([
    ['une poignée tout de suite', (remove: () => void) => ({ remove })],
    ['une poignée promise', (remove: () => void) => Promise.resolve({ remove })],
  ])('%s : retirée même quand le retrait précède son arrivée, et le rappel se tait', async (_nom, fabrique) => {
    const remove = vi.fn();
    const addListener = app(fabrique(remove));
    const rappel = vi.fn();
    const retirer = ecouterBoutonRetourMobile(rappel);
    expect(addListener).toHaveBeenCalledWith('backButton', expect.any(Function));
    retirer();
    retirer();
    await Promise.resolve();
    await Promise.resolve();
    expect(remove).toHaveBeenCalledOnce();
    (addListener.mock.calls[0] as unknown as [string, () => void])[1]();
    expect(rappel).not.toHaveBeenCalled();
  });

  it('un greffon qui lève ou qui refuse ne casse rien', async () => {
    g.Capacitor = { isNativePlatform: () => true, Plugins: { App: { addListener: () => { throw new Error('x'); } } } };
    expect(() => ecouterBoutonRetourMobile(() => {})()).not.toThrow();
    app(Promise.reject(new Error('refusé')));
    const retirer = ecouterBoutonRetourMobile(() => {});
    await Promise.resolve();
    expect(() => retirer()).not.toThrow();
  });
});
