import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { EcranRejoindreEquipe } from './EcranRejoindreEquipe';
import * as connexion from './connexion-collaborateur';

vi.mock('./connexion-collaborateur', () => ({
  demanderRejoindre: vi.fn(),
  lireStatutDemande: vi.fn(),
  lireSelCompte: vi.fn(),
  connecterCollaborateur: vi.fn(),
}));
const m = vi.mocked(connexion);

const ORDINAIRE = { ok: true, identifiant: 'awa', nom_complet: 'Awa Kouba', sel_hex: 'aa', a_mot_de_passe: true, premier_acces: true };
const EXPRESS = { ok: true, attente_approbation: true, demande_id: 'dem-1', identifiant: 'awa', nom_complet: 'Awa Kouba', structure_nom: 'Club Ndiaye' };
const CONNECTE = { ok: true, token: 'jeton', compte: { identifiant: 'awa' } };

const id = (t: string) => screen.getByTestId(t);
const saisir = (t: string, v: string) => fireEvent.change(id(t), { target: { value: v } });
const valeur = (t: string) => (id(t) as HTMLInputElement).value;
const texteErreur = () => screen.queryByTestId('erreur-rejoindre')?.textContent ?? null;
/** Lets pending promises settle inside React's act. */
const regler = () => act(async () => {});

beforeEach(() => {
  vi.resetAllMocks();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('vue du code', () => {
  it('le code de l’adresse est rempli mais n’est envoyé qu’au clic', async () => {
    m.demanderRejoindre.mockResolvedValue(ORDINAIRE);
    render(<EcranRejoindreEquipe inviteParam="04 29 17x" onConnecteWifi={() => {}} />);
    expect(valeur('wifi-input-code')).toBe('042917');
    expect(screen.getByRole('heading').textContent).toBe('Rejoindre mon équipe');
    expect(m.demanderRejoindre).not.toHaveBeenCalled();
    fireEvent.click(id('btn-verifier-invitation-wifi'));
    await regler();
    expect(m.demanderRejoindre).toHaveBeenCalledWith('042917', 'Appareil collaborateur');
  });

  it('chiffres seulement, six au plus ; un lien collé est validé aussitôt avec son texte', async () => {
    m.demanderRejoindre.mockResolvedValue(ORDINAIRE);
    render(<EcranRejoindreEquipe onConnecteWifi={() => {}} />);
    saisir('wifi-input-code', '12a34567');
    expect(valeur('wifi-input-code')).toBe('123456');
    const lien = 'http://10.47.0.1:47820/rejoindre-equipe?invite=042917&express=1';
    saisir('wifi-input-code', lien);
    expect(valeur('wifi-input-code')).toBe('042917');
    expect(m.demanderRejoindre).toHaveBeenCalledWith(lien, 'Appareil collaborateur');
    await regler();
    expect(id('info-rejoindre').textContent).toBe(
      'Invitation validée pour Awa Kouba. Personnalisez maintenant votre mot de passe et votre code secret.',
    );
  });

  it('un code incomplet : le texte d’aide, rien d’envoyé ; une panne : le texte « Aucun poste », code gardé', async () => {
    render(<EcranRejoindreEquipe onConnecteWifi={() => {}} />);
    saisir('wifi-input-code', '12345');
    fireEvent.submit(id('form-rejoindre-code'));
    expect(texteErreur()).toBe('Tapez le code à 6 chiffres ou collez le lien du code carré affiché chez le patron.');
    expect(m.demanderRejoindre).not.toHaveBeenCalled();

    m.demanderRejoindre.mockRejectedValue(new TypeError('Failed to fetch'));
    saisir('wifi-input-code', '123456');
    fireEvent.submit(id('form-rejoindre-code'));
    expect(id('btn-verifier-invitation-wifi').textContent).toBe('Recherche automatique du poste patron...');
    expect(id('btn-verifier-invitation-wifi')).toHaveProperty('disabled', true);
    await regler();
    expect(texteErreur()).toBe(
      'Aucun poste patron trouvé : connectez-vous au même Wi-Fi ou au partage de connexion du patron puis réessayez.',
    );
    expect(valeur('wifi-input-code')).toBe('123456');
  });

  it('le texte de l’hôte est montré tel quel (409, 429)', async () => {
    m.demanderRejoindre.mockResolvedValue({ ok: false, erreur: 'Ce code est déjà utilisé par un autre appareil.' });
    render(<EcranRejoindreEquipe inviteParam="123456" onConnecteWifi={() => {}} />);
    fireEvent.submit(id('form-rejoindre-code'));
    await regler();
    expect(texteErreur()).toBe('Ce code est déjà utilisé par un autre appareil.');
  });

  it('un double envoi ne part qu’une fois', async () => {
    m.demanderRejoindre.mockReturnValue(new Promise(() => {}));
    render(<EcranRejoindreEquipe inviteParam="123456" onConnecteWifi={() => {}} />);
    fireEvent.submit(id('form-rejoindre-code'));
    fireEvent.submit(id('form-rejoindre-code'));
    expect(m.demanderRejoindre).toHaveBeenCalledTimes(1);
  });
});

describe('attente de l’accord du patron', () => {
  async function enAttente(onConnecteWifi = vi.fn()) {
    vi.useFakeTimers();
    m.demanderRejoindre.mockResolvedValue(EXPRESS);
    m.lireStatutDemande.mockResolvedValue({ ok: true, statut: 'en_attente' });
    render(<EcranRejoindreEquipe inviteParam="123456" onConnecteWifi={onConnecteWifi} />);
    fireEvent.submit(id('form-rejoindre-code'));
    await regler();
    return onConnecteWifi;
  }

  it('vue d’attente, sondage immédiat puis toutes les 1,2 s, acceptation sans PIN', async () => {
    const onConnecteWifi = await enAttente();
    expect(screen.getByRole('heading').textContent).toBe("En attente d'accord du patron");
    expect(id('bloc-attente-approbation-wifi').textContent).toBe(
      "Awa Kouba, regardez l'écran du patron et demandez-lui de toucher Accepter.Annuler la demande",
    );
    expect(id('info-rejoindre').textContent).toBe("Demande envoyée. Demandez au patron d'appuyer sur Accepter sur son écran.");
    expect(screen.getByText(/Club Ndiaye/).textContent).toBe('ZORVEL Farnolt Pro · Club Ndiaye');
    expect(m.lireStatutDemande).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1200));
    expect(m.lireStatutDemande).toHaveBeenCalledTimes(2);

    const accord = { ok: true, statut: 'acceptee', token: 't', compte: { identifiant: 'awa' }, reconnect_secret: 's' };
    m.lireStatutDemande.mockResolvedValue(accord);
    await act(() => vi.advanceTimersByTimeAsync(1200));
    expect(onConnecteWifi).toHaveBeenCalledWith(accord);
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(onConnecteWifi).toHaveBeenCalledTimes(1);
  });

  it('refus : retour au code avec le texte du patron, information effacée', async () => {
    await enAttente();
    m.lireStatutDemande.mockResolvedValue({ ok: false, statut: 'refusee' });
    await act(() => vi.advanceTimersByTimeAsync(1200));
    expect(id('form-rejoindre-code')).toBeDefined();
    expect(texteErreur()).toBe('Le patron a refusé cette demande : rapprochez-vous de lui si besoin.');
    expect(screen.queryByTestId('info-rejoindre')).toBeNull();
  });

  it('« Annuler la demande » : retour au code, rien envoyé, réponse tardive ignorée', async () => {
    const onConnecteWifi = await enAttente();
    let repondre: (v: unknown) => void = () => {};
    m.lireStatutDemande.mockReturnValue(new Promise((r) => (repondre = r)) as never);
    await act(() => vi.advanceTimersByTimeAsync(1200));
    const appels = m.lireStatutDemande.mock.calls.length;
    fireEvent.click(screen.getByRole('button', { name: 'Annuler la demande' }));
    expect(id('form-rejoindre-code')).toBeDefined();
    repondre({ ok: true, statut: 'acceptee', token: 't', compte: {} });
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(onConnecteWifi).not.toHaveBeenCalled();
    expect(m.lireStatutDemande).toHaveBeenCalledTimes(appels);
  });

  it('une panne réseau pendant l’attente est ignorée', async () => {
    await enAttente();
    m.lireStatutDemande.mockRejectedValue(new TypeError('Failed to fetch'));
    await act(() => vi.advanceTimersByTimeAsync(2400));
    expect(id('bloc-attente-approbation-wifi')).toBeDefined();
    expect(texteErreur()).toBeNull();
  });
});

describe('connexion', () => {
  async function apresCodeOrdinaire(reponse: Record<string, unknown> = ORDINAIRE) {
    const onConnecteWifi = vi.fn();
    m.demanderRejoindre.mockResolvedValue(reponse);
    render(<EcranRejoindreEquipe inviteParam="042917" onConnecteWifi={onConnecteWifi} />);
    fireEvent.submit(id('form-rejoindre-code'));
    await regler();
    return onConnecteWifi;
  }

  it('premier accès : identifiant en lecture seule, PIN identique refusé sans envoi, puis connexion', async () => {
    const onConnecteWifi = await apresCodeOrdinaire();
    expect(screen.getByRole('heading').textContent).toBe('Connexion collaborateur');
    expect(id('wifi-login-identifiant')).toHaveProperty('readOnly', true);
    expect(valeur('wifi-login-identifiant')).toBe('awa');
    expect(screen.getByLabelText('Mot de passe initial (remis par le patron) *')).toBeDefined();
    expect(id('btn-connexion-collaborateur-wifi').textContent).toBe("Enregistrer mes accès et ouvrir l'application");

    saisir('wifi-login-mdp', 'Initial-42');
    saisir('wifi-login-pin', '13a5790');
    expect(valeur('wifi-login-pin')).toBe('135790');
    saisir('wifi-new-mdp', 'Perso-2027');
    saisir('wifi-new-mdp-confirm', 'Perso-2027');
    saisir('wifi-new-pin', '135790');
    saisir('wifi-new-pin-confirm', '135790');
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(texteErreur()).toBe('Choisissez un PIN personnel différent du PIN initial.');
    expect(m.connecterCollaborateur).not.toHaveBeenCalled();

    m.connecterCollaborateur.mockResolvedValue(CONNECTE);
    saisir('wifi-new-pin', '246802');
    saisir('wifi-new-pin-confirm', '246802');
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(m.connecterCollaborateur).toHaveBeenCalledWith({
      identifiant: 'awa',
      selHex: 'aa',
      pin: '135790',
      motDePasse: 'Initial-42',
      codeInvite: '042917',
      nouveauPin: '246802',
      nouveauMotDePasse: 'Perso-2027',
      deviceLabel: 'Appareil collaborateur',
    });
    expect(m.lireSelCompte).not.toHaveBeenCalled();
    expect(onConnecteWifi).toHaveBeenCalledWith(CONNECTE);
  });

  it('un compte sans mot de passe ne montre jamais ce champ', async () => {
    await apresCodeOrdinaire({ ...ORDINAIRE, a_mot_de_passe: false, premier_acces: false });
    expect(screen.queryByTestId('wifi-login-mdp')).toBeNull();
    expect(screen.queryByTestId('bloc-personnalisation-premier-acces')).toBeNull();
    expect(id('btn-connexion-collaborateur-wifi').textContent).toBe("Se connecter à l'équipe");
  });

  it('connexion directe : mauvais PIN → texte de l’hôte, saisies gardées', async () => {
    m.lireSelCompte.mockResolvedValue({ ok: true, sel_hex: 'bb', a_mot_de_passe: false, premier_acces: false });
    m.connecterCollaborateur.mockResolvedValue({ ok: false, erreur: 'Code PIN incorrect.' });
    render(<EcranRejoindreEquipe onConnecteWifi={() => {}} />);
    fireEvent.click(id('onglet-connexion-directe'));
    expect(id('onglet-connexion-directe').className).toContain('primaire');
    expect(id('wifi-login-identifiant')).toHaveProperty('readOnly', false);
    fireEvent.submit(id('form-connexion-collaborateur'));
    expect(texteErreur()).toBe('Saisissez votre identifiant collaborateur.');

    saisir('wifi-login-identifiant', ' Awa ');
    saisir('wifi-login-mdp', 'secret');
    saisir('wifi-login-pin', '111111');
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(m.lireSelCompte).toHaveBeenCalledWith('awa');
    expect(m.connecterCollaborateur).toHaveBeenCalledWith(expect.objectContaining({ identifiant: 'awa', selHex: 'bb', motDePasse: '' }));
    expect(texteErreur()).toBe('Code PIN incorrect.');
    expect([valeur('wifi-login-identifiant'), valeur('wifi-login-pin')]).toEqual([' Awa ', '111111']);

    // The salt is kept; editing the identifier forgets it, so the next try asks again.
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(m.lireSelCompte).toHaveBeenCalledTimes(1);
    saisir('wifi-login-identifiant', 'moussa');
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(m.lireSelCompte).toHaveBeenLastCalledWith('moussa');
  });

  it('connexion directe au premier accès : le bloc apparaît avec « Premier accès détecté… »', async () => {
    m.lireSelCompte.mockResolvedValue({ ok: true, sel_hex: 'bb', a_mot_de_passe: true, premier_acces: true });
    render(<EcranRejoindreEquipe onConnecteWifi={() => {}} />);
    fireEvent.click(id('onglet-connexion-directe'));
    saisir('wifi-login-identifiant', 'awa');
    saisir('wifi-login-pin', '135790');
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(texteErreur()).toBe(
      'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
    );
    expect(id('bloc-personnalisation-premier-acces').querySelector('legend')?.textContent).toBe(
      'Premier accès — Personnalisation obligatoire',
    );
    expect(m.connecterCollaborateur).not.toHaveBeenCalled();
  });

  it('compte introuvable, panne réseau : leurs textes', async () => {
    render(<EcranRejoindreEquipe onConnecteWifi={() => {}} />);
    fireEvent.click(id('onglet-connexion-directe'));
    saisir('wifi-login-identifiant', 'awa');
    saisir('wifi-login-pin', '135790');
    m.lireSelCompte.mockResolvedValue({ ok: false });
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(texteErreur()).toBe('Compte collaborateur introuvable sur le poste patron.');
    m.lireSelCompte.mockRejectedValue(new TypeError('Failed to fetch'));
    fireEvent.submit(id('form-connexion-collaborateur'));
    await regler();
    expect(texteErreur()).toBe('Impossible de joindre le poste patron : vérifiez que vous êtes sur le même Wi-Fi puis réessayez.');
  });
});

describe('onglets, message initial et retour au poste patron', () => {
  it('l’onglet « Code 6 chiffres » revient au code et efface l’erreur ; un nouveau message initial s’affiche', () => {
    const { rerender } = render(<EcranRejoindreEquipe messageInitial="Votre session a été révoquée." onConnecteWifi={() => {}} />);
    expect(texteErreur()).toBe('Votre session a été révoquée.');
    fireEvent.click(id('onglet-connexion-directe'));
    expect(texteErreur()).toBeNull();
    fireEvent.click(id('onglet-rejoindre-invite'));
    expect(id('form-rejoindre-code')).toBeDefined();
    rerender(<EcranRejoindreEquipe messageInitial="Hors du réseau." onConnecteWifi={() => {}} />);
    expect(texteErreur()).toBe('Hors du réseau.');
  });

  it('le bouton du poste patron n’existe qu’avec son rappel', () => {
    const { rerender } = render(<EcranRejoindreEquipe onConnecteWifi={() => {}} />);
    expect(screen.queryByTestId('btn-retour-mode-maitre')).toBeNull();
    expect(screen.getByText(/Même Wi-Fi/).textContent).toBe('ZORVEL Farnolt Pro · Même Wi-Fi ou partage de connexion');
    const quitter = vi.fn();
    rerender(<EcranRejoindreEquipe onConnecteWifi={() => {}} onQuitterModeSecondaire={quitter} structureNom="Club" />);
    fireEvent.click(screen.getByRole('button', { name: 'Utiliser cet appareil comme poste patron indépendant' }));
    expect(quitter).toHaveBeenCalled();
  });
});

describe('reprendre sa session sans code PIN', () => {
  it('offert seulement quand l’appareil garde son accès ; un refus ou l’hôte absent montrent leur texte, le code reste', async () => {
    const { unmount } = render(<EcranRejoindreEquipe onConnecteWifi={() => {}} />);
    expect(screen.queryByTestId('btn-reprendre-session-wifi')).toBeNull();
    unmount();

    const reprendre = vi.fn<() => Promise<string | null>>().mockResolvedValueOnce('Poste patron injoignable pour le moment : réessayez une fois sur son Wi-Fi.').mockResolvedValueOnce(null);
    render(<EcranRejoindreEquipe messageInitial="Session Wi-Fi expirée après 5 minutes d'inactivité." onConnecteWifi={() => {}} onReprendreSession={reprendre} />);
    const bouton = screen.getByRole('button', { name: 'Reprendre ma session' });
    expect(bouton.dataset.testid).toBe('btn-reprendre-session-wifi');
    expect(texteErreur()).toBe("Session Wi-Fi expirée après 5 minutes d'inactivité.");
    fireEvent.click(bouton);
    await regler();
    expect(texteErreur()).toBe('Poste patron injoignable pour le moment : réessayez une fois sur son Wi-Fi.');
    fireEvent.click(bouton);
    await regler();
    expect(reprendre).toHaveBeenCalledTimes(2);
    expect(texteErreur()).toBeNull();
    expect(m.connecterCollaborateur).not.toHaveBeenCalled();
  });
});
