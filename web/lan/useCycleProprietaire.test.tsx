import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { nomsPontBureau } from '../identite';
import { etatWifiInactif, type EtatServeurWifi } from './types';
import { useCycleProprietaire, type EntreesCycleProprietaire } from './useCycleProprietaire';
import { attendre } from '../testing/attente';

const g = globalThis as unknown as Record<string, unknown>;
let appels: string[];

beforeEach(() => {
  appels = [];
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  g[nomsPontBureau.global] = {
    core: {
      invoke: async (nom: string) => {
        appels.push(nom);
        if (nom === 'tirer_mutations_wifi') return '{"mutations":[],"revision":2}';
        return '{"ok":true,"revision":3}';
      },
    },
  };
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete g[nomsPontBureau.global];
});

function entrees(etat: EtatServeurWifi, modeSecondaire = false): EntreesCycleProprietaire {
  return {
    etatServeurWifi: etat,
    setEtatServeurWifi: () => {},
    modeSecondaire,
    structureParDefaut: {},
    structureCourante: {},
    listeInvitations: [],
    setListeInvitations: () => {},
    setComptesCharges: () => {},
    recompterFiches: () => {},
    setMessageEquipe: () => {},
    utilisateurCourant: null,
    ajouterConflits: () => {},
  };
}
const tirages = () => appels.filter((n) => n === 'tirer_mutations_wifi').length;
const actif = { ...etatWifiInactif, actif: true };

describe('useCycleProprietaire', () => {
  it('tire toutes les deux secondes tant que l’hôte tourne, puis s’arrête avec lui', async () => {
    const { rerender } = renderHook((e: EntreesCycleProprietaire) => useCycleProprietaire(e), { initialProps: entrees(actif) });
    await act(() => vi.advanceTimersByTimeAsync(1999));
    expect(tirages()).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await attendre(() => expect(appels).toEqual(['tirer_mutations_wifi', 'maj_snapshot_wifi']));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    await attendre(() => expect(tirages()).toBe(2));

    rerender(entrees(etatWifiInactif));
    await act(() => vi.advanceTimersByTimeAsync(6000));
    expect(tirages()).toBe(2);
  });

  it('aucun minuteur en mode collaborateur, ni sans pont natif, ni après démontage', async () => {
    const collab = renderHook(() => useCycleProprietaire(entrees(actif, true)));
    await act(() => vi.advanceTimersByTimeAsync(4000));
    collab.unmount();

    const monte = renderHook(() => useCycleProprietaire(entrees(actif)));
    monte.unmount();
    await act(() => vi.advanceTimersByTimeAsync(4000));

    delete g[nomsPontBureau.global];
    renderHook(() => useCycleProprietaire(entrees(actif)));
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(tirages()).toBe(0);
  });
});
