// Start-up as a function of its services: the owner's reads and the collaborator's session, and the
// hook that runs it once per attempt whatever StrictMode does.
import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CompteUtilisateur } from '../team/roles';
import { RAISON_DEMARRAGE } from '../team/session';
import { demarrerApplication, servicesDemarrage, type ResultatDemarrage, type ServicesDemarrage } from './demarrage';
import { etatServeurWifiParDefaut } from '../lan/types';
import { anticiperDemarrage, MESSAGE_BASE_MUETTE, PREFIXE_ERREUR_DEMARRAGE, useDemarrage } from './useDemarrage';
import { attendre } from '../testing/attente';

const compte = (id: string, actif = true) => ({ id, identifiant: id, role: 'proprietaire', actif }) as unknown as CompteUtilisateur;

function services(s: Partial<ServicesDemarrage> = {}): ServicesDemarrage {
  return {
    detecterModeSecondaire: vi.fn(async () => ({ estSecondaire: false })),
    lireDonnees: vi.fn(async () => ({ comptes: [], structureStockee: undefined, invitations: null })),
    lireSessionUid: vi.fn(() => null),
    estShellNatif: vi.fn(() => false),
    lireEtatServeurWifi: vi.fn(async () => ({ ...etatServeurWifiParDefaut, actif: true })),
    compterFichesLocales: vi.fn(async () => ({ module1: 4 })),
    lireJetonWifi: vi.fn(() => ''),
    lireReconnexion: vi.fn(() => null),
    reconnecterSilencieusement: vi.fn(async () => ({ ok: false })),
    lireSnapshotMaitre: vi.fn(async () => ({ ok: false })),
    memoriserJetonWifi: vi.fn(),
    lireCompteMemorise: vi.fn(() => null),
    ...s,
  };
}

afterEach(() => cleanup());

describe('demarrerApplication, poste du propriétaire', () => {
  it('un compte ouvert, ses réglages, le préfixe téléphonique du pays, les invitations ; l’hôte interrogé seulement en natif', async () => {
    const s = services({
      lireDonnees: vi.fn(async () => ({
        comptes: [compte('a'), compte('b')] as never[],
        structureStockee: { nomOrganisme: 'Club', paysCode: 'CD' },
        invitations: [{ code: '123456' }],
      })),
      lireSessionUid: vi.fn(() => 'b'),
      estShellNatif: vi.fn(() => true),
    });
    const r = await demarrerApplication(s);
    expect(r).toMatchObject({
      mode: 'proprietaire',
      utilisateur: { id: 'b' },
      verrouille: false,
      raisonVerrouillage: '',
      structure: { nomOrganisme: 'Club', devise: 'FCFA' },
      telephoneInvitation: '+243 ',
      invitations: [{ code: '123456' }],
      etatServeurWifi: { actif: true },
      comptages: { module1: 4 },
    });
    expect(s.detecterModeSecondaire).toHaveBeenCalledOnce();

    const sansHote = services();
    expect(await demarrerApplication(sansHote)).toMatchObject({ etatServeurWifi: null, structure: null, telephoneInvitation: '+242 ', utilisateur: null });
    expect(sansHote.lireEtatServeurWifi).not.toHaveBeenCalled();
  });

  it('un identifiant de session d’un compte inactif : verrouillé sur le premier compte, avec la raison de démarrage', async () => {
    const s = services({
      lireDonnees: vi.fn(async () => ({ comptes: [compte('a'), compte('b', false)] as never[], structureStockee: 'abîmé', invitations: null })),
      lireSessionUid: vi.fn(() => 'b'),
    });
    expect(await demarrerApplication(s)).toMatchObject({ utilisateur: { id: 'a' }, verrouille: true, raisonVerrouillage: RAISON_DEMARRAGE, structure: null });
  });

  it('une lecture de la base qui échoue rejette', async () => {
    const s = services({ lireDonnees: vi.fn(async () => Promise.reject(new Error('Base fermée'))) });
    await expect(demarrerApplication(s)).rejects.toThrow('Base fermée');
  });
});

describe('demarrerApplication, poste d’un collaborateur', () => {
  const secondaire = { detecterModeSecondaire: vi.fn(async () => ({ estSecondaire: true, structure_nom: 'Club', inviteParam: '042917' })) };

  it('sans jeton, une reconnexion silencieuse en donne un ; le jeton renouvelé entre-temps est celui gardé', async () => {
    let stocke = '';
    const s = services({
      ...secondaire,
      lireJetonWifi: vi.fn(() => stocke),
      lireReconnexion: vi.fn(() => ({ identifiant: 'awa' })),
      reconnecterSilencieusement: vi.fn(async () => {
        stocke = 'neuf';
        return { ok: true, token: 'neuf' };
      }),
      lireSnapshotMaitre: vi.fn(async () => {
        stocke = 'renouvele';
        return { ok: true, compte: { identifiant: 'awa' }, tables: { membres_farnolt: [{ id: '1' }] } };
      }),
    });
    const r = await demarrerApplication(s);
    expect(s.lireSnapshotMaitre).toHaveBeenCalledWith('neuf');
    expect(r).toMatchObject({ mode: 'collaborateur', jeton: 'renouvele', wifiJoignable: true, utilisateur: { identifiant: 'awa' }, comptages: { module1: 1 } });
    expect(s.lireDonnees).not.toHaveBeenCalled();
  });

  it('jeton refusé (401) : l’écran d’adhésion avec le texte, le jeton oublié', async () => {
    const s = services({ ...secondaire, lireJetonWifi: vi.fn(() => 'jeton'), lireSnapshotMaitre: vi.fn(async () => ({ ok: false, revoque: true, erreur: 'Révoqué.' })) });
    const r = await demarrerApplication(s);
    expect(r).toMatchObject({ mode: 'collaborateur', utilisateur: null, messageRejoindre: 'Révoqué.' });
    expect(vi.mocked(s.memoriserJetonWifi).mock.calls).toEqual([[null]]);
  });

  it.each([
    ['un jeton, le compte gardé', () => 'jeton', null, { identifiant: 'awa', role: 'gestionnaire' }, { jeton: 'jeton', utilisateur: { identifiant: 'awa', role: 'gestionnaire' } }],
    ['un registre seul, sans compte gardé : son identifiant, en lecture', () => '', { identifiant: 'awa' }, null, { jeton: '', utilisateur: { identifiant: 'awa', role: 'lecteur' } }],
  ])('hôte injoignable avec %s : la session gardée, hors ligne, sans texte d’adhésion', async (_cas, jeton, registre, memorise, attendu) => {
    const s = services({
      ...secondaire,
      lireJetonWifi: vi.fn(jeton),
      lireReconnexion: vi.fn(() => registre),
      lireCompteMemorise: vi.fn(() => memorise),
      reconnecterSilencieusement: vi.fn(async () => ({ ok: false, erreur: 'Hors du réseau.' })),
      lireSnapshotMaitre: vi.fn(async () => ({ ok: false, erreur: 'Hors du réseau : …' })),
    });
    const r = await demarrerApplication(s);
    expect(r).toMatchObject({ mode: 'collaborateur', wifiJoignable: false, messageRejoindre: '', tablesSnapshot: {}, ...attendu });
    expect(s.memoriserJetonWifi).not.toHaveBeenCalled();
  });

  it('une reconnexion révoquée met son texte dans le message, sans lire de données', async () => {
    const s = services({
      ...secondaire,
      lireReconnexion: vi.fn(() => ({})),
      reconnecterSilencieusement: vi.fn(async () => ({ ok: false, revoque: true, erreur: 'Révoquée par le patron.' })),
    });
    expect(await demarrerApplication(s)).toMatchObject({ messageRejoindre: 'Révoquée par le patron.', jeton: '' });
    expect(s.lireSnapshotMaitre).not.toHaveBeenCalled();
  });
});

describe('useDemarrage', () => {
  const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;

  it('sous StrictMode, un seul démarrage et un seul résultat appliqué', async () => {
    const s = services();
    const appliquer = vi.fn();
    const { result } = renderHook(() => useDemarrage({ appliquer, services: s }), { wrapper: strict });
    await attendre(() => expect(result.current.applicationPrete).toBe(true));
    expect(s.detecterModeSecondaire).toHaveBeenCalledOnce();
    expect(appliquer).toHaveBeenCalledOnce();
  });

  it('le démarrage lancé avant le premier rendu est repris par la racine, sans second démarrage', async () => {
    const detecter = vi.spyOn(servicesDemarrage, 'detecterModeSecondaire').mockResolvedValue({ estSecondaire: false });
    const lire = vi
      .spyOn(servicesDemarrage, 'lireDonnees')
      .mockResolvedValue({ comptes: [{ id: 'a', identifiant: 'a', role: 'proprietaire', actif: true }], structureStockee: undefined, invitations: null });
    const compter = vi.spyOn(servicesDemarrage, 'compterFichesLocales').mockResolvedValue({});
    try {
      anticiperDemarrage();
      anticiperDemarrage();
      const appliquer = vi.fn();
      const { result } = renderHook(() => useDemarrage({ appliquer }), { wrapper: strict });
      await attendre(() => expect(result.current.applicationPrete).toBe(true));
      expect(detecter).toHaveBeenCalledOnce();
      expect(lire).toHaveBeenCalledOnce();
      expect(appliquer).toHaveBeenCalledOnce();
      expect(appliquer.mock.calls[0]![0]).toMatchObject({ mode: 'proprietaire', verrouille: true });
    } finally {
      detecter.mockRestore();
      lire.mockRestore();
      compter.mockRestore();
    }
  });

  it('un échec montre son texte ; « Réessayer » rouvre la base avant de relire ; une tentative dépassée ne gagne jamais', async () => {
    let echouer = true;
    let relacherLente: (r: ResultatDemarrage) => void = () => undefined;
    const lente = new Promise<ResultatDemarrage>((r) => (relacherLente = r));
    const s = services({
      lireDonnees: vi.fn(async () => {
        if (echouer) throw new Error('Disque plein');
        return { comptes: [], structureStockee: undefined, invitations: null };
      }),
    });
    const rouvrirBase = vi.fn(async () => {
      echouer = false;
    });
    const appliquer = vi.fn();
    const { result } = renderHook(() => useDemarrage({ appliquer, services: s, rouvrirBase }), { wrapper: strict });
    await attendre(() => expect(result.current.erreurDemarrage).toBe(`${PREFIXE_ERREUR_DEMARRAGE}Disque plein`));
    expect(result.current.applicationPrete).toBe(false);

    act(() => result.current.relancer());
    expect(result.current.erreurDemarrage).toBeNull();
    await attendre(() => expect(result.current.applicationPrete).toBe(true));
    expect(rouvrirBase).toHaveBeenCalledOnce();
    expect(appliquer).toHaveBeenCalledOnce();

    // A second relaunch while a slower one is still running: the slow one's answer is dropped.
    vi.mocked(s.detecterModeSecondaire).mockImplementationOnce(() => lente.then(() => ({ estSecondaire: false })));
    act(() => result.current.relancer());
    act(() => result.current.relancer());
    await attendre(() => expect(appliquer).toHaveBeenCalledTimes(2));
    relacherLente({} as ResultatDemarrage);
    await new Promise((r) => setTimeout(r, 20));
    expect(appliquer).toHaveBeenCalledTimes(2);
  });

  it('une base qui ne répond jamais finit en échec, avec « Réessayer » qui la rouvre', async () => {
    let muette = true;
    const s = services({
      lireDonnees: vi.fn(() => (muette ? new Promise<never>(() => undefined) : Promise.resolve({ comptes: [], structureStockee: undefined, invitations: null }))),
    });
    const rouvrirBase = vi.fn(async () => {
      muette = false;
    });
    const { result } = renderHook(() => useDemarrage({ appliquer: vi.fn(), services: s, rouvrirBase, delaiLectureMs: 30 }));
    await attendre(() => expect(result.current.erreurDemarrage).toBe(PREFIXE_ERREUR_DEMARRAGE + MESSAGE_BASE_MUETTE));
    act(() => result.current.relancer());
    await attendre(() => expect(result.current.applicationPrete).toBe(true));
    expect(rouvrirBase).toHaveBeenCalledOnce();
  });
});
