import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useVerrouillageAutomatique, type OptionsVerrouillageAutomatique } from './useVerrouillageAutomatique';

const MINUTE = 60_000;
let visibilite: DocumentVisibilityState = 'visible';

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-02T08:00:00Z') });
  visibilite = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibilite);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function monter(options: Partial<OptionsVerrouillageAutomatique> = {}) {
  const onExpiration = vi.fn();
  const props: OptionsVerrouillageAutomatique = {
    actif: true,
    modeCollaborateur: false,
    utilisateurId: 'u1',
    jeton: null,
    onExpiration,
    ...options,
  };
  const rendu = renderHook((p: OptionsVerrouillageAutomatique) => useVerrouillageAutomatique(p), { initialProps: props });
  return { ...rendu, onExpiration, props };
}

const toucher = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
const cacher = (etat: DocumentVisibilityState) => {
  visibilite = etat;
  document.dispatchEvent(new Event('visibilitychange'));
};

describe('verrouillage automatique', () => {
  it('15 minutes sans activité : une seule fin, pour inactivité, au plus 15 s en retard', () => {
    const { onExpiration } = monter();
    act(() => vi.advanceTimersByTime(15 * MINUTE - 1));
    expect(onExpiration).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(15_000));
    expect(onExpiration.mock.calls).toEqual([['inactivite']]);
    act(() => vi.advanceTimersByTime(10 * MINUTE));
    expect(onExpiration).toHaveBeenCalledTimes(1);
  });

  it('une touche toutes les 5 minutes garde la session ouverte', () => {
    const { onExpiration } = monter();
    for (let i = 0; i < 12; i++) {
      act(() => vi.advanceTimersByTime(5 * MINUTE));
      toucher();
    }
    window.dispatchEvent(new Event('pointerdown'));
    act(() => vi.advanceTimersByTime(14 * MINUTE));
    expect(onExpiration).not.toHaveBeenCalled();
  });

  it('arrière-plan : 14 minutes gardent, 15 ferment avec le texte d’arrière-plan', () => {
    const { onExpiration } = monter();
    cacher('hidden');
    vi.setSystemTime(Date.now() + 14 * MINUTE);
    cacher('visible');
    expect(onExpiration).not.toHaveBeenCalled();
    toucher();
    cacher('hidden');
    vi.setSystemTime(Date.now() + 15 * MINUTE);
    cacher('visible');
    expect(onExpiration.mock.calls).toEqual([['arriere_plan']]);
  });

  it('collaborateur : 5 minutes suffisent', () => {
    const { onExpiration } = monter({ modeCollaborateur: true, jeton: 't' });
    act(() => vi.advanceTimersByTime(5 * MINUTE + 15_000));
    expect(onExpiration.mock.calls).toEqual([['inactivite']]);
  });

  it('rien n’écoute tant que personne n’est déverrouillé, et tout est retiré au démontage', () => {
    const ajout = vi.spyOn(window, 'addEventListener');
    const { onExpiration, rerender, props, unmount } = monter({ actif: false });
    act(() => vi.advanceTimersByTime(60 * MINUTE));
    expect(onExpiration).not.toHaveBeenCalled();
    expect(ajout.mock.calls.filter(([t]) => t === 'keydown')).toHaveLength(0);

    // Unlocking starts a fresh period: the hour spent locked does not count.
    rerender({ ...props, actif: true });
    act(() => vi.advanceTimersByTime(14 * MINUTE));
    expect(onExpiration).not.toHaveBeenCalled();
    unmount();
    act(() => vi.advanceTimersByTime(60 * MINUTE));
    expect(onExpiration).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('un nouveau jeton réinstalle l’écoute sans remettre l’horloge à zéro', () => {
    const { onExpiration, rerender, props } = monter({ modeCollaborateur: true, jeton: 'a' });
    act(() => vi.advanceTimersByTime(3 * MINUTE));
    rerender({ ...props, jeton: 'b' });
    act(() => vi.advanceTimersByTime(2 * MINUTE + 15_000));
    expect(onExpiration.mock.calls).toEqual([['inactivite']]);
  });
});
