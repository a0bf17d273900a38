// Code that cannot be fetched: a collaborator's page loads each part from the owner's device over
// Wi-Fi, which may drop between two parts. The gate or the frame then says so, under its header where
// it has one, with a reload; the page never goes blank.
import { cleanup, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from '../store';
import { RacineApplication } from './RacineApplication';

vi.mock('../lan/connexion-collaborateur', async (original) => ({
  ...(await original<typeof import('../lan/connexion-collaborateur')>()),
  detecterModeSecondaire: vi.fn(async () => ({ estSecondaire: false })),
}));
const CODE_PERDU = 'Failed to fetch dynamically imported module';
vi.mock('./CadreRacine', () => Promise.reject(new TypeError(CODE_PERDU)));
vi.mock('../team/AssistantPremierDemarrage', () => Promise.reject(new TypeError(CODE_PERDU)));

beforeEach(async () => {
  sessionStorage.clear();
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  // React reports the caught error on the console; the boundary is what is tested.
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const monter = () =>
  render(
    <StrictMode>
      <RacineApplication />
    </StrictMode>,
  );

async function alerteAvecRechargement() {
  const alerte = await screen.findByRole('alert');
  expect(alerte.textContent).toMatch(/^Impossible d'afficher cet écran : ./);
  expect(screen.getByRole('button', { name: "Recharger l'application" })).toBeTruthy();
}

describe('du code qui ne se charge pas', () => {
  it('le premier démarrage : l’en-tête reste, l’erreur et le rechargement à la place de l’assistant', async () => {
    monter();
    await alerteAvecRechargement();
    expect(screen.getByTestId('porte-assistant').querySelector('[data-testid="entete-garde"]')).not.toBeNull();
  });

  it('le cadre d’une session ouverte : l’erreur et le rechargement à la place du cadre', async () => {
    await baseLocale.comptes.put({
      id: 'id-chef',
      identifiant: 'chef',
      nom_affiche: 'chef',
      nom_complet: 'Nom chef',
      role: 'proprietaire',
      sel_hex: '00',
      pin_hash_hex: '00',
      actif: true,
      cree_le: '2026-01-01T00:00:00.000Z',
    } as never);
    sessionStorage.setItem('zorvel-session-uid', 'id-chef');
    monter();
    await alerteAvecRechargement();
    expect(screen.queryByTestId('cadre-application')).toBeNull();
  });
});
