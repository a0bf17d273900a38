import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CLE_ANCRE_RAPPEL, CLE_DERNIERE_VERSION_VUE, CLE_VERSION_BIENVENUE, PERIODE_RAPPEL_MS } from './rappel';
import { INTERVALLE_RAPPEL_MS, useBienvenueMaj, useRappelMaj } from './useRappelMaj';

const T0 = Date.UTC(2026, 11, 2, 9);

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('useRappelMaj', () => {
  it('le point apparaît à la minute qui suit l’échéance, disparaît après une vérification', () => {
    localStorage.setItem(CLE_ANCRE_RAPPEL, String(T0 - PERIODE_RAPPEL_MS + 30_000));
    const { result } = renderHook(() => useRappelMaj(true));
    expect(result.current.rappelVisible).toBe(false);
    act(() => vi.advanceTimersByTime(INTERVALLE_RAPPEL_MS));
    expect(result.current.rappelVisible).toBe(true);
    act(() => result.current.acquitterRappel());
    expect(result.current.rappelVisible).toBe(false);
  });

  it('sur l’appareil d’un collaborateur : jamais de point, aucune minuterie', () => {
    localStorage.setItem(CLE_ANCRE_RAPPEL, '1');
    const intervalle = vi.spyOn(globalThis, 'setInterval');
    const { result } = renderHook(() => useRappelMaj(false));
    expect(result.current.rappelVisible).toBe(false);
    expect(intervalle).not.toHaveBeenCalled();
  });

  it('la minuterie part avec le composant', () => {
    const intervalle = vi.spyOn(globalThis, 'setInterval');
    const arret = vi.spyOn(globalThis, 'clearInterval');
    const { unmount } = renderHook(() => useRappelMaj(true));
    expect(intervalle).toHaveBeenCalledOnce();
    unmount();
    expect(arret).toHaveBeenCalledWith(intervalle.mock.results[0].value);
  });
});

describe('useBienvenueMaj', () => {
  it('la carte de 2.2.0 après 2.1.0, jusqu’à son acquittement', () => {
    localStorage.setItem(CLE_DERNIERE_VERSION_VUE, '2.1.0');
    const { result } = renderHook(() => useBienvenueMaj());
    expect(result.current.versionBienvenue).toBe('2.2.0');
    act(() => result.current.acquitterBienvenue());
    expect(result.current.versionBienvenue).toBeNull();
    expect(localStorage.getItem(CLE_VERSION_BIENVENUE)).toBeNull();
  });
});
