// What a session's end leaves behind for the next account: nothing drawn above the screens. The
// owner opens a report in the shell viewer and the backup dialog, the device locks (by hand or after
// inactivity), a reader unlocks: neither the report nor the dialog (a backup of every record) is
// there for the reader.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from '../store';
import type { ContexteEcrans } from './EcranCourant';
import { compteEssai, hacherPinEssai, viderAppareil } from '../testing/essais-racine';
import { RacineApplication } from './RacineApplication';

vi.mock('../lan/connexion-collaborateur', async (original) => ({
  ...(await original<typeof import('../lan/connexion-collaborateur')>()),
  detecterModeSecondaire: vi.fn(async () => ({ estSecondaire: false })),
}));

// The current screen, with two buttons standing for the reports and the settings' backup.
vi.mock('./EcranCourant', async (original) => {
  const vrai = await original<typeof import('./EcranCourant')>();
  return {
    ...vrai,
    EcranCourant: ({ contexte }: { contexte: ContexteEcrans }) => (
      <>
        <vrai.EcranCourant contexte={contexte} />
        <button
          type="button"
          onClick={() =>
            contexte.ouvrirDocumentShell({
              nomBaseFichier: 'Rapport',
              orientation: 'portrait',
              construireOptions: () => ({ titre: 'Rapport du journal', sousTitre: '', reference: '', dateDocument: '', entetes: [], lignes: [], signable: false }),
            })
          }
        >
          Ouvrir le rapport
        </button>
        <button type="button" onClick={contexte.sauvegarde.ouvrirExportSauvegarde}>
          Ouvrir la sauvegarde
        </button>
      </>
    ),
  };
});

beforeAll(hacherPinEssai);
const compte = compteEssai;

beforeEach(async () => {
  await viderAppareil();
  await baseLocale.comptes.bulkPut([compte('chef', 'proprietaire'), compte('zoe', 'lecteur')] as never[]);
  sessionStorage.setItem('zorvel-session-uid', 'id-chef');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const attendre = (id: string) => screen.findByTestId(id);

async function ouvrirLesCouches() {
  render(
    <StrictMode>
      <RacineApplication />
    </StrictMode>,
  );
  await attendre('cadre-application');
  fireEvent.click(screen.getByRole('button', { name: 'Ouvrir la sauvegarde' }));
  fireEvent.click(screen.getByRole('button', { name: 'Ouvrir le rapport' }));
  await screen.findByRole('dialog', { name: /Rapport du journal/ });
  expect(screen.getAllByRole('dialog')).toHaveLength(2);
}

async function deverrouillerEnLecteur() {
  await attendre('porte-verrouillage');
  // The lock screen's code loads on first use.
  fireEvent.change(await attendre('login-identifiant'), { target: { value: 'zoe' } });
  fireEvent.change(screen.getByTestId('login-pin'), { target: { value: '123456' } });
  fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
  await attendre('cadre-application');
  expect(document.querySelector('main')?.getAttribute('data-ecran')).toBe('accueil');
  expect(screen.queryAllByRole('dialog')).toEqual([]);
}

describe('la fin d’une session', () => {
  it('verrouillée à la main : le lecteur qui déverrouille ne trouve ni le rapport ni la sauvegarde', async () => {
    await ouvrirLesCouches();
    fireEvent.click(screen.getByTestId('bouton-verrouiller'));
    await deverrouillerEnLecteur();
  });

  it('verrouillée après quinze minutes d’inactivité : de même', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'], shouldAdvanceTime: true });
    await ouvrirLesCouches();
    act(() => void vi.advanceTimersByTime(16 * 60_000));
    expect(screen.getByText("Verrouillage automatique après 15 minutes d'inactivité.")).toBeTruthy();
    await deverrouillerEnLecteur();
  });
});
