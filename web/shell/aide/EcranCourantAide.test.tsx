// How the frame wires the help and about screens: the way to the updates screen exists on the
// owner's device only, and the help's buttons reach the frame's navigation.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { structureEssai } from '../../testing/documentsEssai';
import { droitsDuRole } from '../../team/roles';
import { EcranCourant, type ContexteEcrans } from '../EcranCourant';
import type { EcranId } from '../registre';

afterEach(cleanup);

function contexte(ecranCourant: EcranId, modeSecondaire: boolean) {
  const nav = { ecranCourant, ouvrirEcran: vi.fn(), ouvrirModule: vi.fn() };
  const c = { nav, droits: droitsDuRole('proprietaire'), modeSecondaire, structure: structureEssai(), utilisateur: null };
  return { c: c as unknown as ContexteEcrans, nav };
}

describe('help and about in the frame', () => {
  it.each([
    ['owner', false, 1],
    ['collaborator', true, 0],
  ])('%s’s device (secondary %s): %i way to the updates screen', async (_qui, secondaire, attendu) => {
    const aide = contexte('aide', secondaire);
    const { unmount } = render(<EcranCourant contexte={aide.c} />);
    await screen.findByTestId('ecran-aide');
    const versMaj = screen.queryAllByRole('button', { name: /Ouvrir Mises à jour & Nouveautés/ });
    expect(versMaj).toHaveLength(attendu);
    if (versMaj[0]) fireEvent.click(versMaj[0]);
    fireEvent.click(screen.getByRole('button', { name: /Ouvrir la Formation/ }));
    fireEvent.click(screen.getByTestId('sujet-aide-module3'));
    fireEvent.click(screen.getByRole('button', { name: /Ouvrir Conseils/ }));
    expect(aide.nav.ouvrirEcran.mock.calls).toEqual([...(attendu ? [['mises_a_jour']] : []), ['formation']]);
    expect(aide.nav.ouvrirModule.mock.calls).toEqual([['module3']]);
    unmount();

    render(<EcranCourant contexte={contexte('apropos', secondaire).c} />);
    await screen.findByTestId('ecran-apropos');
    expect(screen.queryAllByTestId('btn-apropos-mises-a-jour')).toHaveLength(attendu);
  });
});
