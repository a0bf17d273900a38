import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { structureEssai } from '../testing/documentsEssai';
import { etatWifiInactif, type EtatServeurWifi, type SessionWifi } from '../lan/types';
import { baseLocale } from '../store';
import { imprimerDocumentA4 } from '../documents/impression';
import { copierTexte } from '../ui/presse-papiers';
import { EcranEquipe, type DocumentEquipe } from './EcranEquipe';
import type { InvitationEquipe } from './invitations';
import type { CompteUtilisateur } from './roles';
import { useEtatEquipe, type EtatEquipe } from './useEtatEquipe';
import { nomsPontBureau } from '../identite';
import { heureActivite } from './ecran-equipe';

// One PBKDF2 round instead of 600,000: these tests are about the screen, not the cost of hashing.
vi.mock('./hachage-pin', async (original) => {
  const vrai = await original<typeof import('./hachage-pin')>();
  return { ...vrai, hacherPbkdf2: (secret: string, sel: string) => vrai.hacherPbkdf2(secret, sel, 1) };
});
vi.mock('../ui/presse-papiers', () => ({ copierTexte: vi.fn(async () => true) }));
vi.mock('../documents/impression', () => ({ imprimerDocumentA4: vi.fn(async () => ({ ok: true, message: '' })) }));

const compte = (identifiant: string, role: string, plus: Partial<CompteUtilisateur> = {}): CompteUtilisateur => ({
  id: `id-${identifiant}`,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: `Nom ${identifiant}`,
  role,
  sel_hex: '00',
  pin_hash_hex: '00',
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
  ...plus,
});
const PROPRIETAIRE = compte('chef', 'proprietaire');

let etatEquipe: EtatEquipe;
const espions = { recompter: vi.fn(), conflits: vi.fn(), document: vi.fn<(d: DocumentEquipe) => void>() };

/** Root-like state around the screen; `visible` false leaves the screen, as navigating away does. */
function Racine({ etatInitial = etatWifiInactif, comptes = [PROPRIETAIRE], visible = true }: { etatInitial?: EtatServeurWifi; comptes?: CompteUtilisateur[]; visible?: boolean }) {
  etatEquipe = useEtatEquipe();
  const [comptesCharges, setComptesCharges] = useState(comptes);
  const [, setListeInvitations] = useState<unknown[]>([]);
  const [telephone, setTelephone] = useState('+242 ');
  const [etatServeurWifi, setEtatServeurWifi] = useState(etatInitial);
  const [messageEquipe, setMessageEquipe] = useState('');
  if (!visible) return null;
  return (
    <EcranEquipe
      etat={etatEquipe}
      utilisateur={PROPRIETAIRE}
      structureCourante={structureEssai()}
      comptesCharges={comptesCharges}
      setComptesCharges={setComptesCharges}
      setListeInvitations={setListeInvitations}
      telephoneInvitation={telephone}
      setTelephoneInvitation={setTelephone}
      etatServeurWifi={etatServeurWifi}
      setEtatServeurWifi={setEtatServeurWifi}
      messageEquipe={messageEquipe}
      setMessageEquipe={setMessageEquipe}
      pilote={{ demarrerPartageWifi: vi.fn(), cycleApresAppel: vi.fn(), arreterPartageWifi: vi.fn(), publierSnapshot: vi.fn() }}
      telephoneCompact={false}
      recompterFiches={espions.recompter}
      onConflits={espions.conflits}
      onAfficherDocument={espions.document}
    />
  );
}

// Store writes and hashing run on a shared, sometimes loaded machine: wait on the outcome.
const attendre = (verifier: () => void) => waitFor(verifier);
const message = () => screen.queryByTestId('message-equipe')?.textContent ?? '';
const session = (plus: Partial<Record<keyof SessionWifi, unknown>>) =>
  ({ token: 'jeton', identifiant: 'awa', nom_complet: 'Awa Mbemba', role: 'operateur', device_label: 'Tablette', derniere_activite_ms: 0, ...plus }) as SessionWifi;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  await baseLocale.comptes.put({ ...PROPRIETAIRE });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('partage et appareils', () => {
  it('arrêté, dans un navigateur : badge gris, bouton principal, et le bouton n’explique que', async () => {
    render(<Racine />);
    expect(screen.getByTestId('badge-serveur-wifi').textContent).toBe('Partage arrêté');
    expect(screen.getByTestId('badge-serveur-wifi').className).toBe('zorvel-badge gris');
    const bouton = screen.getByTestId('btn-toggle-wifi');
    expect([bouton.textContent?.trim(), bouton.className]).toEqual(['Activer le partage Wi-Fi local', 'zorvel-btn primaire']);
    expect(screen.queryByText(/Collaborateurs connectés/)).toBeNull();
    fireEvent.click(bouton);
    await attendre(() => expect(message()).toMatch(/^Le serveur Wi-Fi local intégré s'exécute nativement/));
  });

  it('l’avertissement de l’hôte (fichier d’état abîmé mis de côté) : une ligne d’alerte, son texte tel quel ; aucune sans lui', () => {
    const avertissement = 'Le fichier d’état du partage Wi-Fi était illisible <b>. Il a été mis de côté.';
    const actif = { ...etatWifiInactif, actif: true, url_base: 'http://10.0.0.2:47820' };
    render(<Racine etatInitial={{ ...actif, avertissement }} />);
    const alerte = screen.getByRole('alert');
    expect(alerte.textContent).toBe(avertissement);
    expect(alerte.querySelector('b')).toBeNull();
    cleanup();
    render(<Racine etatInitial={actif} />);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('actif : les appareils, leurs noms affichés en texte seulement ; sans appareil, la phrase d’attente', () => {
    const actif = { ...etatWifiInactif, actif: true, url_base: 'http://10.0.0.2:47820' };
    render(
      <Racine
        etatInitial={{
          ...actif,
          sessions: [
            session({ device_label: '<img src=x onerror="alert(1)">', derniere_activite_ms: Date.UTC(2026, 2, 2, 8, 30, 0) }),
            session({ token: 'jeton2', device_label: { piege: 1 }, nom_complet: ['x'] }),
          ],
        }}
      />,
    );
    expect(screen.getByTestId('badge-serveur-wifi').className).toBe('zorvel-badge vert');
    expect(screen.getByTestId('btn-toggle-wifi').className).toBe('zorvel-btn destructif');
    expect(screen.getByText('Collaborateurs connectés (2)')).toBeTruthy();
    const table = screen.getByTestId('table-appareils-wifi');
    expect(table.querySelector('img')).toBeNull();
    const lignes = [...table.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));
    expect(lignes).toEqual([
      ['Awa Mbemba (awa)', 'Opérateur', '<img src=x onerror="alert(1)">', '09:30:00', 'Retirer'],
      [' (awa)', 'Opérateur', '', '01:00:00', 'Retirer'],
    ]);
    cleanup();
    render(<Racine etatInitial={actif} />);
    expect(screen.getByText('Collaborateurs connectés (0)')).toBeTruthy();
    expect(
      screen.getByText("Aucun collaborateur connecté pour l'instant. Invitez un membre ci-dessous en saisissant son nom et son rôle."),
    ).toBeTruthy();
  });
});

describe('comptes', () => {
  it('« Patron » pour le propriétaire ; un retiré n’a que « Réactiver » ; un double clic ne retire et réactive pas', async () => {
    const awa = compte('awa', 'operateur');
    await baseLocale.comptes.bulkPut([{ ...awa }, { ...compte('zoe', 'lecteur', { actif: false }) }]);
    render(<Racine comptes={[PROPRIETAIRE, awa, compte('zoe', 'lecteur', { actif: false })]} />);
    const lignes = screen.getByTestId('table-comptes-equipe').querySelectorAll('tbody tr');
    expect([...lignes].map((tr) => tr.textContent)).toEqual([
      'Nom chefchefPropriétaireActifPatron',
      'Nom awaawaOpérateurActifNouveau codeRetirer',
      'Nom zoezoeLecteurRetiréRéactiver',
    ]);
    expect(within(lignes[0] as HTMLElement).queryAllByRole('button')).toEqual([]);
    expect(within(lignes[2] as HTMLElement).getByRole('button').dataset.testid).toBe('btn-retirer-collab-zoe');

    const retirer = screen.getByTestId('btn-retirer-collab-awa');
    fireEvent.click(retirer);
    fireEvent.click(retirer);
    await attendre(() => expect(message()).toBe("Nom awa a été retiré de l'équipe immédiatement."));
    expect((await baseLocale.comptes.get('id-awa'))?.actif).toBe(false);
    expect(await baseLocale.journal.count()).toBe(1);
    expect(screen.getByTestId('btn-retirer-collab-awa').textContent).toBe('Réactiver');
  });
});

describe('inviter', () => {
  it('le bouton attend pendant l’invitation ; puis code, QR Code, gestes, formulaire vidé ; le message survit à une sortie de l’écran', async () => {
    const { rerender } = render(<Racine />);
    fireEvent.change(screen.getByTestId('collab-nom'), { target: { value: 'Awa Mbemba' } });
    fireEvent.change(screen.getByTestId('collab-role'), { target: { value: 'lecteur' } });
    fireEvent.click(screen.getByTestId('btn-creer-collab'));
    expect((screen.getByTestId('btn-creer-collab') as HTMLButtonElement).disabled).toBe(true);

    await attendre(() => expect(message()).toMatch(/^Invitation prête pour Awa Mbemba : code \d{6} \(valable 15 minutes\)/));
    const code = screen.getByTestId('code-invitation-genere').textContent ?? '';
    expect(code).toMatch(/^\d{6}$/);
    expect((screen.getByTestId('btn-creer-collab') as HTMLButtonElement).disabled).toBe(false);
    const qr = screen.getByTestId('qr-invitation-wifi') as HTMLImageElement;
    expect([qr.getAttribute('src')?.slice(0, 26), qr.width, qr.height, qr.alt]).toEqual([
      'data:image/svg+xml;charset',
      176,
      176,
      `QR Code invitation ${code}`,
    ]);
    expect(decodeURIComponent(qr.getAttribute('src') ?? '')).toContain('width="200" height="200"');
    const bloc = screen.getByTestId('bloc-invitation');
    expect(bloc.textContent).toContain(
      'Geste 2 : Sur le même Wi-Fi ou partage de connexion, votre collaborateur touche Rejoindre mon équipe puis scanne ce QR Code ou tape ces 6 chiffres. Geste 3 : Appuyez sur Accepter.',
    );
    expect(bloc.textContent).toContain('Scanner pour rejoindre');
    expect((screen.getByTestId('collab-nom') as HTMLInputElement).value).toBe('');
    expect((screen.getByTestId('collab-role') as HTMLSelectElement).value).toBe('lecteur');
    expect((await baseLocale.comptes.toArray()).map((c) => c.identifiant)).toEqual(['awa_mbemba', 'chef']);

    rerender(<Racine visible={false} />);
    rerender(<Racine />);
    expect(message()).toMatch(/^Invitation prête pour Awa Mbemba/);
    expect(screen.getByTestId('code-invitation-genere').textContent).toBe(code);
  });

  it('« Copier le code » ne dit copié qu’après une copie réussie', async () => {
    render(<Racine />);
    act(() => etatEquipe.setInvitationCourante({ code: '012345', lien_local: 'http://x/rejoindre-equipe?invite=012345' } as InvitationEquipe));
    fireEvent.click(screen.getByTestId('btn-copier-code'));
    await attendre(() => expect(message()).toBe('Code à 6 chiffres copié dans le presse-papiers.'));
    expect(copierTexte).toHaveBeenCalledWith('012345');
    vi.mocked(copierTexte).mockResolvedValueOnce(false);
    fireEvent.click(screen.getByTestId('btn-copier-code'));
    await attendre(() => expect(message()).toBe('Copie impossible : lisez le code à votre collaborateur.'));
  });

  it('un lien trop long pour un QR Code est montré seul, en texte', () => {
    render(<Racine />);
    const lien = `http://${'a'.repeat(200)}.example/rejoindre-equipe?invite=012345`;
    act(() => etatEquipe.setInvitationCourante({ code: '012345', lien_local: lien } as InvitationEquipe));
    expect(screen.queryByTestId('qr-invitation-wifi')).toBeNull();
    expect(screen.getByTestId('lien-invitation-wifi').textContent).toBe(lien);
  });
});

describe('paquets et rapport', () => {
  it('un fichier illisible : recompte, message d’échec ; le champ reste atteignable au clavier', async () => {
    render(<Racine />);
    const champ = screen.getByTestId('input-importer-paquet-sync') as HTMLInputElement;
    expect([champ.accept, champ.hidden, champ.tabIndex]).toEqual(['application/json', false, 0]);
    fireEvent.change(champ, { target: { files: [new File(['{pas du json'], 'paquet.json', { type: 'application/json' })] } });
    await attendre(() => expect(message()).toBe('Fichier de synchronisation invalide.'));
    expect(espions.recompter).toHaveBeenCalledTimes(1);
    expect(espions.conflits).not.toHaveBeenCalled();
  });

  it('« Imprimer » imprime le rapport aussitôt, en portrait ; un échec s’affiche', async () => {
    render(<Racine />);
    fireEvent.click(screen.getByTestId('btn-imprimer-equipe'));
    await attendre(() => expect(imprimerDocumentA4).toHaveBeenCalledTimes(1));
    expect(vi.mocked(imprimerDocumentA4).mock.calls[0][0]).toMatchObject({
      orientation: 'portrait',
      titre: "État des accès d'équipe & partage Wi-Fi local",
      lignes: [['chef', 'Nom chef', 'Propriétaire', '—', 'Actif']],
    });
    await attendre(() => expect((screen.getByTestId('btn-imprimer-equipe') as HTMLButtonElement).disabled).toBe(false));
    expect(message()).toBe('');
    vi.mocked(imprimerDocumentA4).mockResolvedValueOnce({ ok: false, message: 'Impression impossible : x', definition: {} as never });
    fireEvent.click(screen.getByTestId('btn-imprimer-equipe'));
    await attendre(() => expect(message()).toBe('Impression impossible : x'));
  });

  it('« Aperçu & PDF A4 » confie au visualiseur le rapport en portrait, une ligne par compte', () => {
    render(<Racine comptes={[PROPRIETAIRE, compte('awa', 'operateur', { premier_acces: true })]} />);
    fireEvent.click(screen.getByTestId('btn-pdf-equipe'));
    const doc = espions.document.mock.calls[0][0];
    expect([doc.nomBaseFichier, doc.orientation]).toEqual(['Equipe-WiFi-vln', 'portrait']);
    expect(doc.construireOptions('landscape')).toMatchObject({
      orientation: 'landscape',
      sousTitre: 'Serveur Wi-Fi local arrêté',
      lignes: [
        ['chef', 'Nom chef', 'Propriétaire', '—', 'Actif'],
        ['awa', 'Nom awa', 'Opérateur', 'À personnaliser', 'Actif'],
      ],
    });
  });
});

describe('comptes bloqués par des codes PIN faux', () => {
  const globales = globalThis as unknown as Record<string, unknown>;
  afterEach(() => {
    delete globales[nomsPontBureau.interne];
  });

  it('le compte, l’heure où son attente finit, et « Débloquer » : l’hôte l’oublie, le journal et le message suivent', async () => {
    const jusqua = Date.UTC(2026, 2, 2, 14, 32, 0);
    const actif = { ...etatWifiInactif, actif: true, url_base: 'http://10.0.0.2:47820' };
    let bloques: unknown[] = [{ identifiant: 'awa', jusqua_ms: jusqua, partout: false }];
    const invoke = vi.fn(async (nom: string) => {
      if (nom === 'debloquer_compte_wifi') bloques = [];
      if (nom === 'etat_serveur_wifi' || nom === 'debloquer_compte_wifi')
        return JSON.stringify({ ...actif, ...(bloques.length > 0 ? { comptes_bloques: bloques } : {}) });
      return null;
    });
    globales[nomsPontBureau.interne] = { invoke };
    render(<Racine etatInitial={actif} comptes={[PROPRIETAIRE, compte('awa', 'operateur')]} />);
    const ligne = await screen.findByTestId('compte-bloque-awa');
    expect(ligne.textContent).toBe(`Nom awa (awa) : Bloqué jusqu'à ${heureActivite(jusqua)} pour les appareils qui ont fait des essais` + 'Débloquer');
    fireEvent.click(screen.getByRole('button', { name: 'Débloquer awa' }));
    await attendre(() => expect(message()).toBe('Compte de « Nom awa » débloqué : ses appareils peuvent de nouveau se connecter.'));
    expect(invoke).toHaveBeenCalledWith('debloquer_compte_wifi', { identifiant: 'awa' });
    expect(screen.queryByTestId('comptes-bloques')).toBeNull();
    const journal = await baseLocale.journal.toArray();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible])).toEqual([['chef', 'DEBLOCAGE_COMPTE_WIFI', 'awa']]);
  });

  it('un refus de l’hôte laisse le compte listé et le dit', async () => {
    const actif = { ...etatWifiInactif, actif: true, url_base: 'http://10.0.0.2:47820' };
    globales[nomsPontBureau.interne] = {
      invoke: vi.fn(async (nom: string) => {
        if (nom === 'debloquer_compte_wifi') throw 'Serveur arrêté';
        return JSON.stringify({ ...actif, comptes_bloques: [{ identifiant: 'awa', jusqua_ms: 0, partout: true }] });
      }),
    };
    render(<Racine etatInitial={actif} comptes={[PROPRIETAIRE, compte('awa', 'operateur')]} />);
    expect((await screen.findByTestId('compte-bloque-awa')).textContent).toMatch(/Bloqué sur tous les appareils jusqu'à/);
    fireEvent.click(screen.getByTestId('btn-debloquer-awa'));
    await attendre(() => expect(message()).toBe('Impossible de débloquer ce compte pour le moment : Serveur arrêté'));
    expect(screen.getByTestId('compte-bloque-awa')).toBeTruthy();
    expect(await baseLocale.journal.count()).toBe(0);
  });
});
