import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TablesTravail } from './copie-travail';
import { ecrireFileHorsLigne } from './file-hors-ligne';
import { PERIODE_CYCLE_COLLABORATEUR_MS, useCycleCollaborateur, type EntreesCycleCollaborateur } from './useCycleCollaborateur';
import { attendre } from '../testing/attente';

const T = 'rencontres_club_entrepreneurs';
let requetes: string[];
let tables: TablesTravail[];

beforeEach(() => {
  requetes = [];
  tables = [];
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    requetes.push(`${url.replace('/api/wifi/', '')} ${String((init.headers as Record<string, string>).Authorization)}`);
    const corps = url.endsWith('/snapshot')
      ? { ok: true, compte: { identifiant: 'kadi' }, tables: { [T]: [{ id: 'hote' }] } }
      : { ok: true, record: { id: 'r1' } };
    return new Response(JSON.stringify(corps), { headers: { 'Content-Type': 'application/json' } });
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.head.innerHTML = '';
  localStorage.clear();
});

function entrees(plus: Partial<EntreesCycleCollaborateur> = {}): EntreesCycleCollaborateur {
  return {
    modeSecondaire: true,
    jetonWifi: 'j1',
    setJetonWifi: () => {},
    utilisateurCourant: { identifiant: 'kadi' },
    setUtilisateurCourant: () => {},
    setStructureCourante: () => {},
    tablesSnapshot: {},
    setTablesSnapshot: (t) => void tables.push(t),
    setFileHorsLigneCourante: () => {},
    setWifiJoignable: () => {},
    setSynchroWifiEnCours: () => {},
    terminerSession: () => {},
    setConflitsEnAttente: () => {},
    recompterFiches: () => {},
    setMessageEquipe: () => {},
    marquerActivite: () => {},
    ...plus,
  };
}

const battre = async (n = 1) => {
  for (let i = 0; i < n; i++) await act(async () => void vi.advanceTimersByTime(PERIODE_CYCLE_COLLABORATEUR_MS));
};

describe('useCycleCollaborateur', () => {
  it('toutes les 4 secondes : la file quand elle attend, sinon une lecture ; une seule minuterie sous StrictMode', async () => {
    ecrireFileHorsLigne([{ op_uuid: 'op-1', type: 'upsert', table: T, record: { id: 'r1' }, cree_le: '', auteur: 'kadi' }]);
    renderHook(() => useCycleCollaborateur(entrees()), { wrapper: StrictMode });
    await battre();
    await attendre(() => expect(requetes).toEqual(['mutate Bearer j1', 'snapshot Bearer j1']));
    await battre();
    await attendre(() => expect(requetes).toEqual(['mutate Bearer j1', 'snapshot Bearer j1', 'snapshot Bearer j1']));
    expect(tables.at(-1)?.[T]).toEqual([{ id: 'hote' }]);
  });

  it.each([
    ['hors du mode collaborateur', { modeSecondaire: false }],
    ['sans jeton', { jetonWifi: '' }],
    ['sans compte', { utilisateurCourant: null }],
  ])('%s : aucune minuterie', async (_nom, plus) => {
    renderHook(() => useCycleCollaborateur(entrees(plus)));
    await battre(2);
    expect(requetes).toEqual([]);
  });

  it('la minuterie suit le jeton et disparaît avec la session', async () => {
    const { rerender } = renderHook((e: EntreesCycleCollaborateur) => useCycleCollaborateur(e), { initialProps: entrees() });
    await battre();
    rerender(entrees({ jetonWifi: 'j2' }));
    await battre();
    await attendre(() => expect(requetes).toEqual(['snapshot Bearer j1', 'snapshot Bearer j2']));
    rerender(entrees({ jetonWifi: '', utilisateurCourant: null }));
    await battre(2);
    expect(requetes).toHaveLength(2);
  });

  it('une lecture commencée avant la fin de session n’écrit rien après elle', async () => {
    let liberer: () => void = () => {};
    const retenue = new Promise<void>((r) => (liberer = r));
    const repondre = globalThis.fetch;
    vi.stubGlobal('fetch', async (url: string, init?: RequestInit) => {
      await retenue;
      return repondre(url, init);
    });
    const { result, rerender } = renderHook((e: EntreesCycleCollaborateur) => useCycleCollaborateur(e), { initialProps: entrees() });
    const lecture = result.current.rafraichirSnapshot();
    rerender(entrees({ jetonWifi: '', utilisateurCourant: null }));
    liberer();
    await act(() => lecture);
    expect(tables).toEqual([]);
  });

  it('une lecture demandée pendant le chargement du code, dont la session finit entre-temps, ne part pas', async () => {
    const { result, rerender } = renderHook((e: EntreesCycleCollaborateur) => useCycleCollaborateur(e), { initialProps: entrees() });
    const lecture = result.current.rafraichirSnapshot('j1');
    rerender(entrees({ jetonWifi: '', utilisateurCourant: null }));
    await act(() => lecture);
    expect(requetes).toEqual([]);
    expect(tables).toEqual([]);
  });
});

it('une connexion : la lecture lancée avec le nouveau jeton, avant le rendu qui l’apporte, s’affiche', async () => {
  const { result, rerender } = renderHook((e: EntreesCycleCollaborateur) => useCycleCollaborateur(e), {
    initialProps: entrees({ jetonWifi: '', utilisateurCourant: null }),
  });
  const lecture = result.current.rafraichirSnapshot('j-nouveau');
  rerender(entrees({ jetonWifi: 'j-nouveau', utilisateurCourant: { identifiant: 'kadi' } }));
  await act(() => lecture);
  expect(requetes).toEqual(['snapshot Bearer j-nouveau']);
  expect(tables).toHaveLength(1);
});
