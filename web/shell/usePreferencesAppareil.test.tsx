import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CLE_AFFICHAGE_BUREAU, CLE_AFFICHAGE_TELEPHONE } from '../ui/preferences';
import { usePreferencesAppareil, type OptionsPreferencesAppareil } from './usePreferencesAppareil';

const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;
const titreRef = { current: null };

function monter(compteId: string | null) {
  const props: OptionsPreferencesAppareil = { compteId, verrouille: false, applicationPrete: true, ecranCourant: 'accueil', titreRef };
  return renderHook((p: OptionsPreferencesAppareil) => usePreferencesAppareil(p), { initialProps: props, wrapper: strict });
}

function fenetre(largeur: number) {
  Object.defineProperty(window, 'innerWidth', { value: largeur, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: 800, configurable: true });
}

const stocke = (cle: string) => JSON.parse(localStorage.getItem(cle) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  fenetre(1280);
});
afterEach(() => {
  cleanup();
  document.documentElement.removeAttribute('style');
});

describe('les préférences de l’appareil', () => {
  it('un autre compte lit ses propres réglages avant que rien ne soit écrit pour lui', () => {
    localStorage.setItem(`${CLE_AFFICHAGE_BUREAU}-b`, JSON.stringify({ hauteurChampPx: 52, espacementLibellePx: 12, personnaliseParUtilisateur: true, versionSchema: 2 }));
    const { result, rerender } = monter('a');
    act(() => result.current.changerAffichageFormulaire({ hauteurChampPx: 48, espacementLibellePx: 6 }, true));
    rerender({ compteId: 'b', verrouille: false, applicationPrete: true, ecranCourant: 'accueil', titreRef });
    expect(result.current.affichageFormulaireCourant).toEqual({ hauteurChampPx: 52, espacementLibellePx: 12 });
    expect(stocke(`${CLE_AFFICHAGE_BUREAU}-b`)).toMatchObject({ hauteurChampPx: 52, espacementLibellePx: 12, personnaliseParUtilisateur: true });
    expect(stocke(`${CLE_AFFICHAGE_BUREAU}-a`)).toMatchObject({ hauteurChampPx: 48, espacementLibellePx: 6 });
    expect(document.documentElement.style.getPropertyValue('--zorvel-field-height')).toBe('52px');
  });

  it('les curseurs marquent le choix ; le rétablissement le retire', () => {
    fenetre(390);
    const { result } = monter('a');
    act(() => result.current.changerAffichageFormulaire({ hauteurChampPx: 44, espacementLibellePx: 8 }, true));
    expect(stocke(`${CLE_AFFICHAGE_TELEPHONE}-a`)).toMatchObject({ hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: true });
    act(() => result.current.retablirAffichageFormulaire());
    expect(result.current.affichageFormulaireCourant).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    expect(stocke(`${CLE_AFFICHAGE_TELEPHONE}-a`)).toMatchObject({ personnaliseParUtilisateur: false });
  });

  it('le thème basculé s’applique et se mémorise pour l’appareil et le compte', () => {
    const { result } = monter('a');
    act(() => result.current.basculerTheme());
    expect(result.current.themeCourant).toBe('sombre');
    expect(document.documentElement.getAttribute('data-theme')).toBe('sombre');
    expect([localStorage.getItem('zorvel-theme'), localStorage.getItem('zorvel-theme-a')]).toEqual(['sombre', 'sombre']);
  });

  it('passer en mise en page téléphone relit les réglages de cette mise en page', async () => {
    localStorage.setItem(`${CLE_AFFICHAGE_TELEPHONE}-a`, JSON.stringify({ hauteurChampPx: 46, espacementLibellePx: 4, personnaliseParUtilisateur: true, versionSchema: 2 }));
    const { result } = monter('a');
    expect(result.current.telephoneCompact).toBe(false);
    fenetre(390);
    act(() => window.dispatchEvent(new Event('resize')));
    expect(result.current.telephoneCompact).toBe(true);
    expect(result.current.affichageFormulaireCourant).toEqual({ hauteurChampPx: 46, espacementLibellePx: 4 });
    expect(document.documentElement.classList.contains('zorvel-apk-phone')).toBe(true);
  });
});
