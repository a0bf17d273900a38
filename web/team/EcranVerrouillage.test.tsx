import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { EcranVerrouillage } from './EcranVerrouillage';
import { hacherPbkdf2 } from './hachage-pin';
import type { CompteUtilisateur } from './roles';
import { attendre } from '../testing/attente';

const SEL = '000102030405060708090a0b0c0d0e0f';
let hash123456 = '';
beforeAll(async () => {
  hash123456 = await hacherPbkdf2('123456', SEL);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const compte = (identifiant: string, role: string, actif = true): CompteUtilisateur => ({
  id: `id-${identifiant}`,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: `Nom ${identifiant}`,
  role,
  sel_hex: SEL,
  pin_hash_hex: hash123456,
  actif,
  cree_le: '2026-01-01T00:00:00.000Z',
});

const pin = () => screen.getByTestId('login-pin') as HTMLInputElement;
const touche = (nom: string) => fireEvent.click(screen.getByRole('button', { name: nom }));
const points = () => document.querySelector('.zorvel-pin-dots') as HTMLElement;

describe('écran de verrouillage', () => {
  it('un seul compte actif : un champ texte ; plusieurs : un sélecteur, le propriétaire d’abord', () => {
    render(
      <EcranVerrouillage comptes={[compte('chef', 'proprietaire'), compte('awa', 'operateur', false)]} raisonVerrouillage="" onConnecte={vi.fn()} />,
    );
    const champ = screen.getByLabelText('Compte *') as HTMLInputElement;
    expect([champ.tagName, champ.value]).toEqual(['INPUT', 'chef']);
    expect(screen.getByText('Session verrouillée — Déverrouillage local par PIN')).toBeTruthy();

    cleanup();
    render(
      <EcranVerrouillage
        comptes={[compte('zoe', 'lecteur'), compte('chef', 'proprietaire'), compte('bruno', 'gestionnaire')]}
        raisonVerrouillage="Session verrouillée manuellement."
        onConnecte={vi.fn()}
      />,
    );
    const selecteur = screen.getByLabelText('Compte *') as HTMLSelectElement;
    expect([...selecteur.options].map((o) => o.textContent)).toEqual(['Nom chef (chef)', 'Nom bruno (bruno)', 'Nom zoe (zoe)']);
    expect(selecteur.value).toBe('chef');
    expect(screen.getByText('Session verrouillée manuellement.')).toBeTruthy();
  });

  it('clavier : un septième chiffre ignoré, Effacer, OK seulement à 6 chiffres', () => {
    render(<EcranVerrouillage comptes={[compte('chef', 'proprietaire')]} raisonVerrouillage="" onConnecte={vi.fn()} />);
    expect(screen.getByRole('group', { name: 'Clavier numérique PIN' })).toBe(screen.getByTestId('clavier-pin-tactile'));
    expect((screen.getByRole('button', { name: 'OK' }) as HTMLButtonElement).disabled).toBe(true);
    for (const c of '1234567') touche(c);
    expect(pin().value).toBe('123456');
    expect(points().dataset.etat).toBe('saisie');
    expect(document.querySelectorAll('.zorvel-pin-dot.filled')).toHaveLength(6);
    expect(screen.getByRole('status').textContent).toBe('6 / 6 chiffres saisis — prêt à déverrouiller');
    touche('Effacer');
    expect(pin().value).toBe('12345');
    expect(screen.getByRole('status').textContent).toBe('Saisie en cours : 5 / 6 chiffres');
  });

  it('mauvais PIN : erreur, champ vidé, points rouges, effacés au chiffre suivant ; puis le bon ouvre', async () => {
    const onConnecte = vi.fn();
    render(<EcranVerrouillage comptes={[compte('chef', 'proprietaire')]} raisonVerrouillage="" onConnecte={onConnecte} />);
    fireEvent.change(pin(), { target: { value: '654321' } });
    fireEvent.submit(screen.getByTestId('ecran-connexion'));
    expect(screen.getByTestId('bouton-deverrouiller').textContent).toBe('Vérification...');
    // Keys are inert while the check runs.
    touche('1');
    expect(pin().value).toBe('654321');
    await screen.findByRole('alert');
    expect(screen.getByRole('alert').textContent).toBe('Code PIN incorrect. Veuillez réessayer.');
    expect(pin().value).toBe('');
    expect(points().dataset.etat).toBe('erreur');
    expect(screen.getByRole('status').textContent).toBe('Code PIN erroné — saisissez vos 6 chiffres');
    touche('1');
    expect(points().dataset.etat).toBe('saisie');
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.change(pin(), { target: { value: '123456' } });
    await act(async () => touche('OK'));
    await attendre(() => expect(onConnecte).toHaveBeenCalledTimes(1));
    expect(onConnecte.mock.calls[0][0].identifiant).toBe('chef');
  });

  it('un compte retiré saisi à la main est refusé avant tout hachage ; un sel abîmé donne une erreur claire', async () => {
    const abime = { ...compte('chef', 'proprietaire'), sel_hex: 'zz' };
    render(<EcranVerrouillage comptes={[abime, compte('awa', 'operateur', false)]} raisonVerrouillage="" onConnecte={vi.fn()} />);
    fireEvent.change(screen.getByLabelText('Compte *'), { target: { value: 'AWA' } });
    fireEvent.change(pin(), { target: { value: '123456' } });
    fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
    expect((await screen.findByRole('alert')).textContent).toBe('Ce compte a été révoqué par le Propriétaire.');
    fireEvent.change(screen.getByLabelText('Compte *'), { target: { value: 'chef' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
    expect((await screen.findByRole('alert')).textContent).toBe('Vérification impossible : Texte hexadécimal invalide.');
  });

  it('applique le thème enregistré de l’appareil', () => {
    localStorage.setItem('zorvel-theme', 'sombre');
    render(<EcranVerrouillage comptes={[]} raisonVerrouillage="" onConnecte={vi.fn()} onRejoindreEquipe={vi.fn()} />);
    expect(document.documentElement.dataset.theme).toBe('sombre');
    expect(screen.getByTestId('btn-rejoindre-equipe-connexion').textContent).toBe('Rejoindre mon équipe');
    localStorage.clear();
  });
});
