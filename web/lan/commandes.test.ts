import { afterEach, describe, expect, it } from 'vitest';
import { nomsPontBureau } from '../identite';
import {
  arreterServeurWifi,
  confirmerMutationsWifi,
  decouvrirMaitreWifi,
  debloquerCompteWifi,
  deciderDemandeWifi,
  demarrerServeurWifi,
  lireEtatServeurWifi,
  publierSnapshotWifi,
  revoquerSessionWifi,
  tirerEtConfirmerMutationsWifi,
  tirerMutationsWifi,
} from './commandes';
import { etatWifiInactif } from './types';

const g = globalThis as unknown as Record<string, unknown>;
afterEach(() => {
  delete g[nomsPontBureau.global];
  delete g.Capacitor;
});

const ETAT = { actif: true, demandes: [], ip: '10.0.0.5', port: 47820, revision: 3, sessions: [], url_base: 'http://10.0.0.5:47820' };
const TIRAGE = { comptes_maj: null, demandes: [], invitations_maj: null, mutations: [], revision: 4, sessions: [] };

/** Each wrapper: its call, the desktop command and arguments, the JSON text it answers and what the caller gets. */
const table = [
  {
    nom: 'demarrerServeurWifi',
    appel: () => demarrerServeurWifi('{"a":1}'),
    commande: 'demarrer_serveur_wifi',
    args: { port: 47820, snapshotJson: '{"a":1}' },
    methode: 'startWifiServer',
    reponse: JSON.stringify(ETAT),
    attendu: ETAT,
    repli: { ...etatWifiInactif, url_base: 'http://localhost:3000' },
    rejette: true,
  },
  {
    nom: 'arreterServeurWifi',
    appel: () => arreterServeurWifi(),
    commande: 'arreter_serveur_wifi',
    args: {},
    methode: 'stopWifiServer',
    reponse: null,
    attendu: { ok: true },
    repli: { ok: true },
    rejette: true,
  },
  {
    nom: 'lireEtatServeurWifi',
    appel: () => lireEtatServeurWifi(),
    commande: 'etat_serveur_wifi',
    args: {},
    methode: 'wifiServerStatus',
    reponse: JSON.stringify(ETAT),
    attendu: ETAT,
    repli: etatWifiInactif,
    rejette: false,
  },
  {
    nom: 'publierSnapshotWifi',
    appel: () => publierSnapshotWifi('{}'),
    commande: 'maj_snapshot_wifi',
    args: { snapshotJson: '{}' },
    methode: 'updateWifiSnapshot',
    reponse: '{"ok":true,"revision":9}',
    attendu: { ok: true, revision: 9 },
    repli: { ok: false, revision: 0 },
    rejette: true,
  },
  {
    nom: 'deciderDemandeWifi',
    appel: () => deciderDemandeWifi('dem-1', true),
    commande: 'decider_demande_wifi',
    args: { demandeId: 'dem-1', accepter: true },
    methode: 'decideWifiJoinRequest',
    reponse: JSON.stringify(ETAT),
    attendu: ETAT,
    repli: etatWifiInactif,
    rejette: true,
  },
  {
    nom: 'debloquerCompteWifi',
    appel: () => debloquerCompteWifi('awa'),
    commande: 'debloquer_compte_wifi',
    args: { identifiant: 'awa' },
    methode: 'unlockWifiAccount',
    // A list item the page cannot use is left out; the others keep only what the screen reads.
    reponse: JSON.stringify({
      ...ETAT,
      comptes_bloques: [{ identifiant: 'awa', jusqua_ms: 5, partout: true, autre: 1 }, { identifiant: 3 }, 'x'],
    }),
    attendu: { ...ETAT, comptes_bloques: [{ identifiant: 'awa', jusqua_ms: 5, partout: true }] },
    repli: etatWifiInactif,
    rejette: true,
  },
  {
    nom: 'decouvrirMaitreWifi',
    appel: () => decouvrirMaitreWifi('com.zorvel.farnolt'),
    commande: 'decouvrir_maitre_wifi',
    args: { pkg: 'com.zorvel.farnolt', code: '' },
    methode: 'discoverWifiMaster',
    reponse: '{"ok":true,"pkg":"com.zorvel.farnolt","url_base":"http://10.0.0.5:47820"}',
    attendu: { ok: true, pkg: 'com.zorvel.farnolt', url_base: 'http://10.0.0.5:47820' },
    repli: { ok: false },
    rejette: false,
  },
  {
    nom: 'tirerMutationsWifi',
    appel: () => tirerMutationsWifi(),
    commande: 'tirer_mutations_wifi',
    args: {},
    methode: 'pullWifiMutations',
    reponse: JSON.stringify(TIRAGE),
    // Null lists mean "nothing changed on the host" and are left out.
    attendu: { demandes: [], mutations: [], revision: 4, sessions: [] },
    repli: { mutations: [], sessions: [], revision: 0 },
    rejette: true,
  },
  {
    nom: 'confirmerMutationsWifi',
    appel: () => confirmerMutationsWifi(1200, 3, 0),
    commande: 'confirmer_mutations_wifi',
    args: { jusqua: 1200, comptesGen: 3, invitationsGen: 0 },
    methode: 'confirmWifiMutations',
    reponse: '{"ok":true,"reste":7}',
    attendu: { ok: true, reste: 7 },
    repli: { ok: true, reste: 0 },
    rejette: true,
  },
  {
    nom: 'revoquerSessionWifi',
    appel: () => revoquerSessionWifi('t'.repeat(64)),
    commande: 'revoquer_session_wifi',
    args: { token: 't'.repeat(64) },
    methode: 'revokeWifiSession',
    reponse: null,
    attendu: { ok: true },
    repli: { ok: true },
    rejette: true,
  },
];

function pontBureau(repondre: (nom: string, args: unknown) => Promise<string | null>) {
  const appels: Array<[string, unknown]> = [];
  g[nomsPontBureau.global] = {
    core: {
      invoke: (nom: string, args: unknown) => {
        appels.push([nom, args]);
        return repondre(nom, args);
      },
    },
  };
  return appels;
}

function greffon(methodes: Record<string, (args: unknown) => unknown>) {
  g.Capacitor = { isNativePlatform: () => true, Plugins: { ZorvelNative: methodes } };
}

describe('les neuf commandes de l’hôte', () => {
  it.each(table)('$nom : commande de bureau, arguments en camelCase, JSON lu', async (c) => {
    const appels = pontBureau(async () => c.reponse);
    expect(await c.appel()).toEqual(c.attendu);
    expect(appels).toEqual([[c.commande, c.args]]);
  });

  it.each(table)('$nom : greffon mobile, même argument, réponse dans json', async (c) => {
    const recus: unknown[] = [];
    greffon({
      [c.methode]: (args) => {
        recus.push(args);
        return c.reponse === null ? { ok: true } : { json: c.reponse };
      },
    });
    expect(await c.appel()).toEqual(c.attendu);
    expect(recus).toEqual([c.args]);
  });

  it.each(table)('$nom : navigateur sans hôte', async (c) => {
    expect(await c.appel()).toEqual(c.repli);
  });

  it.each(table)('$nom : erreur du pont', async (c) => {
    pontBureau(async () => {
      throw 'Impossible d’ouvrir le port Wi-Fi local : adresse déjà utilisée';
    });
    if (c.rejette) await expect(c.appel()).rejects.toThrow('Impossible d’ouvrir le port Wi-Fi local : adresse déjà utilisée');
    else expect(await c.appel()).toEqual(c.repli);
  });
});

describe('réponses abîmées', () => {
  it('un texte qui n’est pas du JSON : rejet clair, ou valeur de repli pour les deux qui ne rejettent jamais', async () => {
    pontBureau(async () => 'pas du json');
    await expect(demarrerServeurWifi('{}')).rejects.toThrow('Réponse illisible du serveur Wi-Fi local.');
    expect(await lireEtatServeurWifi()).toEqual(etatWifiInactif);
    expect(await decouvrirMaitreWifi('x')).toEqual({ ok: false });
  });

  it('les champs de statut au mauvais type prennent les valeurs inactives', async () => {
    pontBureau(async () => JSON.stringify({ actif: 'oui', ip: 7, port: '80', sessions: {}, demandes: [1, { id: 'd' }] }));
    expect(await lireEtatServeurWifi()).toEqual({ ...etatWifiInactif, demandes: [{ id: 'd' }] });
  });

  it('l’avertissement du démarrage : gardé tel que l’hôte le donne, ignoré quand il est vide ou n’est pas un texte', async () => {
    const avertissement = 'Le fichier d’état du partage Wi-Fi était illisible. Il a été mis de côté.';
    pontBureau(async () => JSON.stringify({ ...ETAT, avertissement }));
    expect(await demarrerServeurWifi('{}')).toEqual({ ...ETAT, avertissement });
    expect(await lireEtatServeurWifi()).toEqual({ ...ETAT, avertissement });
    for (const autre of ['', 7, null, { texte: avertissement }]) {
      pontBureau(async () => JSON.stringify({ ...ETAT, avertissement: autre }));
      expect(await lireEtatServeurWifi()).toEqual(ETAT);
    }
  });

  it('le tirage en deux temps : numéros et générations lus, ignorés quand ils ne sont pas des entiers naturels', async () => {
    const complet = { ...TIRAGE, mutations: [{ numero: 1 }], jusqua: 1, encore: true, comptes_gen: 2, invitations_gen: 0 };
    pontBureau(async () => JSON.stringify(complet));
    expect(await tirerMutationsWifi()).toEqual({ demandes: [], mutations: [{ numero: 1 }], revision: 4, sessions: [], jusqua: 1, encore: true, comptes_gen: 2, invitations_gen: 0 });
    pontBureau(async () => JSON.stringify({ ...TIRAGE, jusqua: -1, encore: 'oui', comptes_gen: 1.5, invitations_gen: 2 ** 53 }));
    expect(await tirerMutationsWifi()).toEqual({ demandes: [], mutations: [], revision: 4, sessions: [] });
  });

  it('tirer et confirmer aussitôt : la confirmation suit le tirage quand l’hôte numérote ce qu’il remet', async () => {
    const tirage = { ...TIRAGE, mutations: [{ numero: 7 }], jusqua: 7, encore: false, comptes_gen: 2, invitations_gen: 5 };
    let appels = pontBureau(async (nom) => (nom === 'tirer_mutations_wifi' ? JSON.stringify(tirage) : '{"ok":true,"reste":0}'));
    expect((await tirerEtConfirmerMutationsWifi()).jusqua).toBe(7);
    expect(appels).toEqual([
      ['tirer_mutations_wifi', {}],
      ['confirmer_mutations_wifi', { jusqua: 7, comptesGen: 2, invitationsGen: 5 }],
    ]);
    // Nothing handed over, or a host that does not number its entries: nothing to confirm.
    for (const reponse of [{ ...TIRAGE, jusqua: 0, comptes_gen: 2, invitations_gen: 5 }, TIRAGE]) {
      appels = pontBureau(async () => JSON.stringify(reponse));
      await tirerEtConfirmerMutationsWifi();
      expect(appels).toEqual([['tirer_mutations_wifi', {}]]);
    }
    // Account changes alone are confirmed with their generation.
    appels = pontBureau(async (nom) =>
      nom === 'tirer_mutations_wifi' ? JSON.stringify({ ...TIRAGE, comptes_maj: [], jusqua: 0, comptes_gen: 2, invitations_gen: 5 }) : '{"ok":true,"reste":0}',
    );
    await tirerEtConfirmerMutationsWifi();
    expect(appels[1]).toEqual(['confirmer_mutations_wifi', { jusqua: 0, comptesGen: 2, invitationsGen: 5 }]);
  });

  it('le greffon sans la méthode : rejet, sans appel au navigateur', async () => {
    greffon({});
    await expect(tirerMutationsWifi()).rejects.toThrow('pullWifiMutations');
  });
});
