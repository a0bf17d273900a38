// The root in jsdom over a fake IndexedDB: which gate or frame shows after start-up, what locking and
// unlocking do to the navigation, a collaborator's frame, and a start-up that cannot read the database.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from '../store';
import { RAISON_DEMARRAGE } from '../team/session';
import * as lan from '../lan/connexion-collaborateur';
import { compteEssai, hacherPinEssai, viderAppareil } from '../testing/essais-racine';
import { RacineApplication } from './RacineApplication';

// The network side of a collaborator's device; its storage is the real one.
vi.mock('../lan/connexion-collaborateur', async (original) => {
  const vrai = await original<typeof import('../lan/connexion-collaborateur')>();
  return {
    ...vrai,
    detecterModeSecondaire: vi.fn(async () => ({ estSecondaire: false })),
    reconnecterSilencieusement: vi.fn(async () => ({ ok: false })),
    lireSnapshotMaitre: vi.fn(async () => ({ ok: false })),
    deconnecterWifi: vi.fn(async () => {
      sessionStorage.removeItem('zorvel-wifi-secondary-token');
    }),
  };
});

const JETON = 'zorvel-wifi-secondary-token';

beforeAll(hacherPinEssai);
const compte = compteEssai;

beforeEach(viderAppareil);
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

function monter() {
  return render(
    <StrictMode>
      <RacineApplication />
    </StrictMode>,
  );
}

const ecranCourant = () => document.querySelector('main.zorvel-main')?.getAttribute('data-ecran');
// Gates and the frame load their code on first use (in a test, compiled then): the waits take the
// shared ceiling, which a loaded machine meets.
const porte = async (nom: string) => screen.findByTestId(`porte-${nom}`);
const cadre = async () => screen.findByTestId('cadre-application');

describe('le premier écran', () => {
  it('sans compte : le chargement, puis le premier démarrage', async () => {
    monter();
    expect(screen.getByTestId('chargement-application').textContent).toBe('Chargement de ZORVEL Farnolt Pro...');
    await porte('assistant');
    expect(screen.getByTestId('logo-app-hdr').getAttribute('alt')).toBe('Logo HDR ZORVEL Farnolt Pro');
    expect(lan.detecterModeSecondaire).toHaveBeenCalledOnce();
  });

  it('un identifiant de session actif ouvre le cadre sur l’accueil ; inactif, le verrouillage et sa raison', async () => {
    await baseLocale.comptes.bulkPut([compte('chef', 'proprietaire'), compte('awa', 'operateur', false)] as never[]);
    sessionStorage.setItem('zorvel-session-uid', 'id-chef');
    monter();
    await cadre();
    expect(ecranCourant()).toBe('accueil');
    cleanup();

    sessionStorage.setItem('zorvel-session-uid', 'id-awa');
    monter();
    await porte('verrouillage');
    // The lock screen's code loads when it is first shown.
    expect(await screen.findByText(RAISON_DEMARRAGE)).toBeTruthy();
    expect((screen.getByTestId('login-identifiant') as HTMLInputElement).value).toBe('chef');
  });
});

describe('verrouiller et déverrouiller', () => {
  it('Aide, Formation, verrouiller, déverrouiller → accueil, la pile gardée ; puis retour → Aide', async () => {
    await baseLocale.comptes.put(compte('chef', 'proprietaire') as never);
    sessionStorage.setItem('zorvel-session-uid', 'id-chef');
    monter();
    await cadre();
    fireEvent.click(screen.getByTestId('nav-aide'));
    expect(ecranCourant()).toBe('aide');
    fireEvent.click(screen.getByTestId('nav-formation'));
    expect(ecranCourant()).toBe('formation');

    fireEvent.click(screen.getByTestId('bouton-verrouiller'));
    await porte('verrouillage');
    expect(await screen.findByText('Session verrouillée manuellement.')).toBeTruthy();
    expect(sessionStorage.getItem('zorvel-session-uid')).toBeNull();

    fireEvent.change(screen.getByTestId('login-pin'), { target: { value: '123456' } });
    fireEvent.click(screen.getByTestId('bouton-deverrouiller'));
    await cadre();
    expect(ecranCourant()).toBe('accueil');
    expect(sessionStorage.getItem('zorvel-session-uid')).toBe('id-chef');

    act(() => void window.dispatchEvent(new Event('zorvel-back')));
    expect(ecranCourant()).toBe('aide');
  });

  it('« Rejoindre mon équipe » depuis le verrouillage ne laisse aucun compte ouvert', async () => {
    await baseLocale.comptes.put(compte('chef', 'proprietaire') as never);
    monter();
    await porte('verrouillage');
    fireEvent.click(await screen.findByTestId('btn-rejoindre-equipe-connexion'));
    await porte('rejoindre');
    expect(screen.queryByTestId('cadre-application')).toBeNull();
    expect(localStorage.getItem('zorvel-wifi-mode-secondaire')).toBe('1');

    // Back to the owner's mode: start-up runs again and the device's accounts lead to the lock.
    fireEvent.click(await screen.findByTestId('btn-retour-mode-maitre'));
    await porte('verrouillage');
    expect(localStorage.getItem('zorvel-wifi-mode-secondaire')).toBeNull();
  });
});

describe('le poste d’un collaborateur', () => {
  const collaborateur = (jeton: string) => {
    vi.mocked(lan.detecterModeSecondaire).mockResolvedValueOnce({ estSecondaire: true, inviteParam: '' });
    localStorage.setItem('zorvel-wifi-mode-secondaire', '1');
    sessionStorage.setItem(JETON, jeton);
  };

  it('un jeton refusé, sans reconnexion possible : l’écran d’adhésion avec le texte du refus', async () => {
    collaborateur('jeton-refuse');
    vi.mocked(lan.lireSnapshotMaitre).mockResolvedValueOnce({ ok: false, revoque: true, erreur: 'Votre session a été révoquée par le patron.' });
    monter();
    await porte('rejoindre');
    expect((await screen.findByRole('alert')).textContent).toBe('Votre session a été révoquée par le patron.');
    expect(lan.lireSnapshotMaitre).toHaveBeenCalledWith('jeton-refuse');
    expect(sessionStorage.getItem(JETON)).toBeNull();
  });

  it('un hôte injoignable garde la session : le cadre hors ligne sur le compte gardé, sa file montrée ; jamais l’écran d’adhésion', async () => {
    collaborateur('jeton-valide');
    localStorage.setItem('zorvel-wifi-compte', JSON.stringify({ ...compte('bruno', 'operateur'), pin_hash_hex: '' }));
    localStorage.setItem(
      'zorvel-wifi-offline-queue',
      JSON.stringify([{ op_uuid: 'op-1', type: 'upsert', table: 'membres_farnolt', record: { id: 'a' }, seq: 1, cree_le: '', auteur: 'bruno' }]),
    );
    vi.mocked(lan.lireSnapshotMaitre).mockResolvedValueOnce({ ok: false, erreur: 'Hors du réseau : vos saisies sont gardées sur cet appareil.' });
    monter();
    await cadre();
    await waitFor(() => expect(screen.getByTestId('statut-wifi-secondaire').textContent).toBe('Hors du réseau'));
    // The queue is read by code loaded when the session opens: its count comes just after the frame.
    expect((await screen.findByTestId('compteur-brouillons-wifi')).textContent).toBe('· 1 opération(s) en attente');
    expect(screen.queryByTestId('porte-rejoindre')).toBeNull();
    expect(sessionStorage.getItem(JETON)).toBe('jeton-valide');
  });

  it('sans jeton, avec un registre de reconnexion et l’hôte absent : le cadre aussi ; sans rien de gardé, l’adhésion sans promesse', async () => {
    const secondaire = { estSecondaire: true, inviteParam: '' };
    vi.mocked(lan.detecterModeSecondaire).mockResolvedValueOnce(secondaire).mockResolvedValueOnce(secondaire);
    localStorage.setItem('zorvel-wifi-reconnect-v2', JSON.stringify({ identifiant: 'bruno', reconnect_secret: 'c'.repeat(64), master_url: '' }));
    vi.mocked(lan.reconnecterSilencieusement).mockResolvedValueOnce({ ok: false, erreur: 'Hors du réseau.' });
    monter();
    await cadre();
    expect(screen.getByTestId('banniere-wifi-secondaire').textContent).toContain('bruno');
    cleanup();

    localStorage.clear();
    localStorage.setItem('zorvel-wifi-mode-secondaire', '1');
    monter();
    await porte('rejoindre');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('le cadre du collaborateur : son bandeau, sa déconnexion, aucune entrée d’administration ni de mises à jour', async () => {
    collaborateur('jeton');
    vi.mocked(lan.lireSnapshotMaitre).mockResolvedValue({
      ok: true,
      compte: { ...compte('bruno', 'gestionnaire'), pin_hash_hex: '' },
      structure: { nomOrganisme: 'Club du patron' },
      tables: { membres_farnolt: [{ id: 'a' }, { id: 'b', est_formation: true }], autre_table: [{ id: 'x' }] },
    });
    monter();
    await cadre();
    expect(screen.getByTestId('statut-wifi-secondaire').textContent).toBe('Connecté');
    expect(screen.getByTestId('banniere-wifi-secondaire').textContent).toContain('Nom bruno (Gestionnaire)');
    const verrou = screen.getByTestId('bouton-verrouiller');
    expect([verrou.getAttribute('aria-label'), verrou.getAttribute('title')]).toEqual([
      'Déconnecter la session Wi-Fi',
      'Déconnexion (bruno)',
    ]);
    for (const id of ['bouton-parametres', 'nav-equipe', 'nav-journal', 'nav-mises-a-jour']) {
      expect(screen.queryByTestId(id), id).toBeNull();
    }
    fireEvent.click(screen.getByTestId('bouton-menu-mobile'));
    const tiroir = screen.getByTestId('drawer-modules');
    for (const texte of ['Paramètres', 'Mises à jour', 'Équipe', 'Journal']) expect(tiroir.textContent).not.toContain(texte);
    expect(tiroir.textContent).toContain('Déconnexion Wi-Fi');

    fireEvent.click(screen.getByTestId('btn-deconnexion-wifi'));
    await porte('rejoindre');
    expect((await screen.findByRole('alert')).textContent).toBe("Vous avez été déconnecté de l'équipe.");
    expect(lan.deconnecterWifi).toHaveBeenCalledWith('jeton');
    expect(sessionStorage.getItem(JETON)).toBeNull();
  });
});

describe('le collaborateur et sa file', () => {
  const T = 'rencontres_club_entrepreneurs';
  const ligne = (titre: string, version: number) => ({ id: 'r1', titre_rencontre: titre, version_enregistrement: version });
  let envois: string[];

  beforeEach(() => {
    envois = [];
    vi.mocked(lan.detecterModeSecondaire).mockResolvedValueOnce({ estSecondaire: true, inviteParam: '' });
    localStorage.setItem('zorvel-wifi-mode-secondaire', '1');
    sessionStorage.setItem(JETON, 'jeton');
    vi.mocked(lan.lireSnapshotMaitre).mockResolvedValue({
      ok: true,
      compte: { ...compte('kadi', 'operateur'), pin_hash_hex: '' },
      tables: { [T]: [ligne('Chez l’hôte', 3)] },
    });
    // The first queued change is stale on the host; the second goes through.
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      const op = JSON.parse(String(init.body)) as { op_uuid: string };
      envois.push(op.op_uuid);
      const corps = op.op_uuid === 'op-1' ? { ok: false, current: ligne('Chez l’hôte', 3) } : { ok: true };
      return new Response(JSON.stringify(corps), { status: op.op_uuid === 'op-1' ? 409 : 200, headers: { 'Content-Type': 'application/json' } });
    });
    const op = (n: number, id: string, titre: string) => ({
      op_uuid: `op-${n}`,
      type: 'upsert',
      table: T,
      record: { ...ligne(titre, 3), id },
      base_op: 'op-vu',
      seq: n,
      cree_le: '',
      auteur: 'kadi',
    });
    localStorage.setItem('zorvel-wifi-offline-queue', JSON.stringify([op(1, 'r1', 'Hors ligne'), op(2, 'r2', 'Autre fiche')]));
  });
  afterEach(() => vi.unstubAllGlobals());

  it('la file du compte comptée dans le bandeau ; « Synchroniser » la rejoue ; un 409 retient et ouvre la fenêtre ; « Reporter » la ferme, un rechargement la rouvre', async () => {
    monter();
    await cadre();
    expect(screen.getByTestId('compteur-brouillons-wifi').textContent).toBe('· 2 opération(s) en attente');

    fireEvent.click(screen.getByTestId('btn-sync-wifi-maintenant'));
    const dialogue = await screen.findByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
    expect(envois).toEqual(['op-1', 'op-2']);
    expect(dialogue.textContent).toContain('Conflit de synchronisation (1 restant)');
    expect(dialogue.textContent).toContain('Conflit Wi-Fi (HTTP 409)');
    // The held change stays queued until a person chooses.
    expect(screen.getByTestId('compteur-brouillons-wifi').textContent).toBe('· 1 opération(s) en attente');
    expect(JSON.parse(localStorage.getItem('zorvel-wifi-offline-queue')!)).toEqual([expect.objectContaining({ op_uuid: 'op-1', attente: 'conflit' })]);

    fireEvent.click(screen.getByRole('button', { name: 'Reporter' }));
    expect(screen.queryByTestId('modal-conflits-sync')).toBeNull();
    cleanup();
    vi.mocked(lan.detecterModeSecondaire).mockResolvedValueOnce({ estSecondaire: true, inviteParam: '' });
    monter();
    await screen.findByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
  });
});

describe('une base illisible au démarrage', () => {
  it('montre l’erreur et « Réessayer », qui rouvre vraiment la base', async () => {
    baseLocale.close({ disableAutoOpen: false });
    const ouvrir = indexedDB.open.bind(indexedDB);
    const espion = vi.spyOn(indexedDB, 'open').mockImplementationOnce(() => {
      throw new DOMException('Disque indisponible', 'InvalidStateError');
    });
    monter();
    const alerte = await screen.findByRole('alert');
    expect(alerte.textContent).toMatch(/^Impossible de lire les données de cet appareil : .*Disque indisponible/);
    expect(screen.queryByText(/^Chargement/)).toBeNull();

    espion.mockImplementation(ouvrir);
    fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
    await porte('assistant');
    expect(espion.mock.calls.length).toBeGreaterThanOrEqual(2);
  });
});
