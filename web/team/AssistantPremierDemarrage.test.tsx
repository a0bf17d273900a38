import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { AssistantPremierDemarrage } from './AssistantPremierDemarrage';
import { CLE_BROUILLON_ASSISTANT } from './premier-demarrage';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const brouillon = () => JSON.parse(localStorage.getItem(CLE_BROUILLON_ASSISTANT) ?? 'null');
const creer = () => screen.getByTestId('bouton-creer-proprietaire');

describe('assistant de premier démarrage', () => {
  it('chaque libellé est lié à son champ ; 13 pays ; le PIN ne garde que 6 chiffres', () => {
    render(<AssistantPremierDemarrage onTerminer={vi.fn()} />);
    expect(screen.getByLabelText('Identifiant du Propriétaire *')).toBe(screen.getByTestId('champ-identifiant'));
    const pin = screen.getByLabelText('Code PIN personnel (6 chiffres) *') as HTMLInputElement;
    expect(pin).toBe(screen.getByTestId('champ-pin'));
    expect([pin.type, pin.inputMode, pin.maxLength]).toEqual(['password', 'numeric', 6]);
    fireEvent.change(pin, { target: { value: '12a34 5678' } });
    expect(pin.value).toBe('123456');
    const pays = screen.getByLabelText('Pays et devise (CFA / RDC hors ligne) *') as HTMLSelectElement;
    expect(pays.options).toHaveLength(13);
    expect(pays.value).toBe('CG');
    expect(pays.options[12].textContent).toBe('République démocratique du Congo (+243 — CDF)');

    fireEvent.click(screen.getByRole('button', { name: 'Configurer ma structure' }));
    for (const [libelle, ratio, profil] of [
      ['Nom de votre structure', '65', 'etendu'],
      ['Ville de signature', '35', 'modere'],
      ['Nom complet du signataire', '60', 'etendu'],
      ['Fonction du signataire', '40', 'genereux'],
    ]) {
      const bloc = screen.getByLabelText(libelle).closest('.zorvel-field') as HTMLElement;
      expect([bloc.dataset.ratioPct, bloc.dataset.profilLargeur, bloc.style.getPropertyValue('--zorvel-ratio')], libelle).toEqual([ratio, profil, ratio]);
      expect(['full', 'half', 'third']).toContain(bloc.dataset.mobCol);
    }
    expect(screen.getByTestId('bouton-creer-proprietaire')).toBeTruthy();
    expect(screen.queryByTestId('btn-rejoindre-equipe-accueil')).toBeNull();
  });

  it('une erreur de PIN levée à l’étape 2 ramène à l’étape 1, valeurs gardées', () => {
    const onTerminer = vi.fn();
    render(<AssistantPremierDemarrage onTerminer={onTerminer} />);
    fireEvent.change(screen.getByTestId('champ-pin'), { target: { value: '12345' } });
    fireEvent.click(screen.getByRole('button', { name: 'Configurer ma structure' }));
    fireEvent.change(screen.getByLabelText('Nom de votre structure'), { target: { value: 'Club Élan' } });
    fireEvent.click(creer());
    expect(screen.getByRole('alert').textContent).toBe('Le code PIN doit comporter exactement 6 chiffres.');
    expect((screen.getByTestId('champ-pin') as HTMLInputElement).value).toBe('12345');
    expect(document.activeElement).toBe(screen.getByTestId('champ-pin'));
    expect(brouillon()).toMatchObject({ etape: 1, nomOrganisme: 'Club Élan' });
    expect(onTerminer).not.toHaveBeenCalled();
  });

  it('un double clic ne crée qu’une fois ; pendant la création, aucun autre bouton n’agit', async () => {
    let finir!: () => void;
    const onTerminer = vi.fn(() => new Promise<void>((r) => (finir = r)));
    const rejoindre = vi.fn();
    render(<AssistantPremierDemarrage onTerminer={onTerminer} onRejoindreEquipe={rejoindre} />);
    fireEvent.change(screen.getByTestId('champ-pin'), { target: { value: '123456' } });
    fireEvent.click(creer());
    fireEvent.click(creer());
    // The second click of a double click, on the buttons that moved under the pointer.
    fireEvent.click(screen.getByTestId('btn-rejoindre-equipe-accueil'));
    fireEvent.click(screen.getByRole('button', { name: 'Configurer ma structure' }));
    expect(onTerminer).toHaveBeenCalledTimes(1);
    expect(rejoindre).not.toHaveBeenCalled();
    expect(screen.getByTestId('champ-pin')).toBeTruthy();
    for (const bouton of screen.getAllByRole('button')) expect((bouton as HTMLButtonElement).disabled, bouton.textContent ?? '').toBe(true);
    expect(onTerminer.mock.calls[0]).toEqual(['proprietaire', '123456', expect.objectContaining({ nomOrganisme: 'Mon Entreprise' })]);
    await act(async () => finir());
    expect(localStorage.getItem(CLE_BROUILLON_ASSISTANT)).toBeNull();
  });

  it('un échec de création le dit, garde les valeurs et le brouillon, et permet de réessayer', async () => {
    const onTerminer = vi.fn().mockRejectedValueOnce(new Error('QuotaExceededError')).mockResolvedValueOnce(undefined);
    render(<AssistantPremierDemarrage onTerminer={onTerminer} />);
    fireEvent.change(screen.getByTestId('champ-identifiant'), { target: { value: '  Chef ' } });
    fireEvent.change(screen.getByTestId('champ-pin'), { target: { value: '123456' } });
    await act(async () => fireEvent.click(creer()));
    expect(screen.getByRole('alert').textContent).toBe('Création du compte impossible : QuotaExceededError');
    expect((screen.getByTestId('champ-pin') as HTMLInputElement).value).toBe('123456');
    expect(brouillon()).toMatchObject({ identifiant: '  Chef ' });
    expect((creer() as HTMLButtonElement).disabled).toBe(false);
    await act(async () => fireEvent.click(creer()));
    expect(onTerminer).toHaveBeenLastCalledWith('Chef', '123456', expect.anything());
  });

  it('reprend le brouillon (étape 2, PIN vide) et le réécrit à chaque changement', () => {
    localStorage.setItem(CLE_BROUILLON_ASSISTANT, JSON.stringify({ etape: 2, nomOrganisme: 'Club', paysCode: 'CD' }));
    const rejoindre = vi.fn();
    render(<AssistantPremierDemarrage onTerminer={vi.fn()} onRejoindreEquipe={rejoindre} />);
    expect((screen.getByLabelText('Nom de votre structure') as HTMLInputElement).value).toBe('Club');
    fireEvent.change(screen.getByLabelText('Ville de signature'), { target: { value: 'Kinshasa' } });
    expect(brouillon()).toMatchObject({ etape: 2, villeSignature: 'Kinshasa', paysCode: 'CD' });
    fireEvent.click(screen.getByRole('button', { name: 'Précédent' }));
    expect((screen.getByTestId('champ-pin') as HTMLInputElement).value).toBe('');
    expect((screen.getByTestId('champ-pays') as HTMLSelectElement).value).toBe('CD');
    fireEvent.click(screen.getByTestId('btn-rejoindre-equipe-accueil'));
    expect(rejoindre).toHaveBeenCalledTimes(1);
  });

  it('un stockage plein ou refusé n’empêche pas de saisir', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('plein', 'QuotaExceededError');
    });
    render(<AssistantPremierDemarrage onTerminer={vi.fn()} />);
    fireEvent.change(screen.getByTestId('champ-identifiant'), { target: { value: 'chef' } });
    expect((screen.getByTestId('champ-identifiant') as HTMLInputElement).value).toBe('chef');
  });
});
