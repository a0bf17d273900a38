import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { droitsDuRole } from '../team/roles';
import { useNavigation, type OptionsNavigation } from './useNavigation';

const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;

function monter(options: Partial<OptionsNavigation> = {}) {
  const chargerEcran = vi.fn();
  const props: OptionsNavigation = { droits: droitsDuRole('proprietaire'), modeSecondaire: false, chargerEcran, ...options };
  const rendu = renderHook((p: OptionsNavigation) => useNavigation(p), { initialProps: props, wrapper: strict });
  return { ...rendu, chargerEcran, nav: () => rendu.result.current };
}

const retour = () => act(() => window.dispatchEvent(new Event('zorvel-back')));

beforeEach(() => {
  window.scrollTo = vi.fn() as typeof window.scrollTo;
  history.replaceState(null, '', '/');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  delete (window as unknown as Record<string, unknown>).Capacitor;
});

describe('ouvrir', () => {
  it('un écran refusé ne change et ne montre rien', () => {
    const { nav, chargerEcran } = monter({ droits: droitsDuRole('lecteur') });
    act(() => nav().ouvrirModule('module2'));
    const avant = { ...nav() };
    vi.mocked(window.scrollTo).mockClear();
    for (const ecran of ['journal', 'equipe', 'parametres'] as const) act(() => nav().ouvrirEcran(ecran));
    expect(nav().ecranCourant).toBe('module');
    expect(nav().pileNavigation).toEqual(avant.pileNavigation);
    expect(window.scrollTo).not.toHaveBeenCalled();
    expect(chargerEcran).not.toHaveBeenCalled();
  });

  it('chaque ouverture ferme les tiroirs, remonte en haut et charge l’écran', () => {
    const { nav, chargerEcran } = monter();
    act(() => nav().basculerDrawerPlus());
    expect(nav().drawerPlusOuvert).toBe(true);
    act(() => nav().ouvrirEcran('journal'));
    expect(nav()).toMatchObject({ ecranCourant: 'journal', drawerPlusOuvert: false, pileNavigation: [{ ecran: 'accueil' }] });
    expect(window.scrollTo).toHaveBeenCalledWith(0, 0);
    expect(chargerEcran).toHaveBeenLastCalledWith('journal');
  });

  it('deux ouvertures dans le même événement s’enchaînent sur l’état le plus récent', () => {
    const { nav } = monter();
    act(() => {
      nav().ouvrirModule('module2');
      nav().ouvrirEcran('aide');
      nav().ouvrirEcran('aide');
    });
    expect(nav().pileNavigation).toEqual([{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module2' }]);
  });
});

describe('le retour', () => {
  it('remonte la pile et recompte en arrivant sur accueil', () => {
    const { nav, chargerEcran } = monter();
    act(() => nav().ouvrirModule('module2'));
    act(() => nav().ouvrirEcran('aide'));
    retour();
    expect(nav()).toMatchObject({ ecranCourant: 'module', moduleCourantId: 'module2' });
    chargerEcran.mockClear();
    retour();
    expect(nav().ecranCourant).toBe('accueil');
    expect(chargerEcran).toHaveBeenCalledWith('accueil');
    retour();
    expect(nav().ecranCourant).toBe('accueil');
  });

  it('ferme d’abord les couches de la racine', () => {
    const fermerDocumentShell = vi.fn();
    const couches = { documentShellOuvert: true, fermerDocumentShell, sauvegardeOuverte: false, fermerSauvegarde: vi.fn(), conflitsEnAttente: false, viderConflits: vi.fn() };
    const { nav } = monter({ couches });
    act(() => nav().ouvrirEcran('aide'));
    retour();
    expect(fermerDocumentShell).toHaveBeenCalledOnce();
    expect(nav().ecranCourant).toBe('aide');
  });

  it('après un changement de compte, passe les écrans que le nouveau compte ne peut ouvrir', () => {
    const { nav, rerender } = monter();
    act(() => nav().ouvrirEcran('aide'));
    act(() => nav().ouvrirEcran('journal'));
    act(() => nav().ouvrirEcran('equipe'));
    rerender({ droits: droitsDuRole('lecteur'), modeSecondaire: false });
    act(() => nav().afficherAccueil());
    expect(nav().pileNavigation).toEqual([{ ecran: 'accueil' }, { ecran: 'aide' }, { ecran: 'journal' }]);
    retour();
    expect(nav().ecranCourant).toBe('aide');
  });
});

describe('la garde des modifications non enregistrées', () => {
  function surFormulaireModifie() {
    const m = monter();
    act(() => m.nav().ouvrirModule('module2'));
    act(() => {
      m.nav().signalerVueModule('formulaire');
      m.nav().signalerFormulaireModifie(true);
      m.nav().basculerDrawerModules();
    });
    act(() => m.nav().ouvrirModule('module3'));
    return m;
  }

  it('tient la navigation, ferme les tiroirs ; le retour l’abandonne', () => {
    const { nav } = surFormulaireModifie();
    expect(nav()).toMatchObject({ navigationEnAttente: true, ecranCourant: 'module', moduleCourantId: 'module2', drawerModulesOuvert: false });
    retour();
    expect(nav()).toMatchObject({ navigationEnAttente: false, moduleCourantId: 'module2', formulaireModuleModifie: true });
  });

  it('« Continuer la saisie » garde le formulaire ; « Quitter sans enregistrer » ouvre le module', () => {
    const { nav } = surFormulaireModifie();
    act(() => nav().continuerSaisie());
    expect(nav()).toMatchObject({ navigationEnAttente: false, moduleCourantId: 'module2', vueModuleCourante: 'formulaire' });
    act(() => nav().ouvrirModule('module3'));
    act(() => nav().quitterSansEnregistrer());
    expect(nav()).toMatchObject({
      navigationEnAttente: false,
      moduleCourantId: 'module3',
      vueModuleCourante: 'liste',
      formulaireModuleModifie: false,
      pileNavigation: [{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module2' }],
    });
  });
});

describe('le bouton retour du shell mobile', () => {
  it('un seul abonnement pour la vie de la racine, retiré au démontage, qui agit sur l’état courant', async () => {
    const remove = vi.fn();
    let rappel: (() => void) | null = null;
    const addListener = vi.fn((_nom: string, f: () => void) => {
      rappel = f;
      return Promise.resolve({ remove });
    });
    (window as unknown as Record<string, unknown>).Capacitor = { isNativePlatform: () => true, Plugins: { App: { addListener } } };
    const { nav, unmount } = monter();
    act(() => nav().ouvrirEcran('aide'));
    act(() => nav().ouvrirEcran('formation'));
    // StrictMode mounts twice: the first registration is removed, one remains.
    const actifs = addListener.mock.calls.length - remove.mock.calls.length;
    await act(async () => {});
    expect(addListener.mock.calls.length - remove.mock.calls.length).toBe(1);
    expect(actifs).toBeGreaterThanOrEqual(1);
    expect(addListener.mock.calls[0][0]).toBe('backButton');
    act(() => rappel!());
    expect(nav().ecranCourant).toBe('aide');
    unmount();
    await act(async () => {});
    expect(addListener.mock.calls.length - remove.mock.calls.length).toBe(0);
  });
});

describe('la garde de l’historique', () => {
  it('une entrée de garde, une seule fois ; chaque retour d’historique recule et la repousse', () => {
    const remplacer = vi.spyOn(history, 'replaceState');
    const pousser = vi.spyOn(history, 'pushState');
    const { nav } = monter();
    expect(remplacer).toHaveBeenCalledTimes(1);
    expect(remplacer).toHaveBeenCalledWith({ zorvelGuard: 1 }, '');
    expect(pousser).toHaveBeenCalledTimes(1);
    act(() => nav().ouvrirEcran('aide'));
    act(() => window.dispatchEvent(new PopStateEvent('popstate')));
    expect(nav().ecranCourant).toBe('accueil');
    expect(pousser).toHaveBeenCalledTimes(2);
  });

  it('sur le chemin d’adhésion : ni garde ni retour, et une histoire qui refuse ne casse rien', () => {
    history.replaceState(null, '', '/rejoindre-equipe?invite=123456');
    const pousser = vi.spyOn(history, 'pushState');
    const { nav } = monter();
    act(() => nav().ouvrirEcran('aide'));
    act(() => window.dispatchEvent(new PopStateEvent('popstate')));
    expect(nav().ecranCourant).toBe('aide');
    expect(pousser).not.toHaveBeenCalled();
    cleanup();
    history.replaceState(null, '', '/');
    pousser.mockImplementation(() => {
      throw new DOMException('trop d’appels', 'SecurityError');
    });
    expect(() => monter()).not.toThrow();
  });
});
