import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pbkdf2Sync } from 'node:crypto';
import { nomsPontBureau } from '../identite';
import {
  connecterCollaborateur,
  deconnecterWifi,
  demanderRejoindre,
  detecterModeSecondaire,
  lireSelCompte,
  lireSnapshotMaitre,
  lireStatutDemande,
  reconnecterSilencieusement,
  trouverPostePatron,
} from './connexion-collaborateur';
import {
  CLE_MODE_SECONDAIRE,
  lireJetonWifi,
  lireReconnexion,
  lireUrlMaitre,
  memoriserJetonWifi,
  memoriserReconnexion,
  memoriserUrlMaitre,
} from './stockage-collaborateur';

const g = globalThis as unknown as Record<string, unknown>;
const SECRET = 'b'.repeat(64);
const HOTE = 'http://10.0.0.1:47820';

interface Appel {
  url: string;
  init: RequestInit;
}
type Routeur = (url: string, init: RequestInit) => Response | Promise<Response>;

let appels: Appel[];
function reseau(routeur: Routeur) {
  appels = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    appels.push({ url, init });
    return routeur(url, init);
  });
}
const json = (corps: unknown, statut = 200) =>
  new Response(JSON.stringify(corps), { status: statut, headers: { 'Content-Type': 'application/json' } });
const corpsEnvoye = (a: Appel) => JSON.parse(String(a.init.body)) as Record<string, unknown>;
const horsLigne = () => Promise.reject(new TypeError('Failed to fetch'));

function allerA(chemin: string) {
  window.history.replaceState(null, '', chemin);
}

beforeEach(() => {
  appels = [];
  allerA('/');
});
afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  document.head.innerHTML = '';
  delete g[nomsPontBureau.global];
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('trouverPostePatron', () => {
  it('page servie par l’hôte : oui, sans aucune requête', async () => {
    document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
    reseau(() => horsLigne());
    expect(await trouverPostePatron()).toBe(true);
    expect(appels).toEqual([]);
  });

  it('l’adresse mémorisée répond : oui ; seule cette sonde a une limite de temps', async () => {
    memoriserUrlMaitre(HOTE);
    reseau(() => json({ mode_principal: true }));
    expect(await trouverPostePatron()).toBe(true);
    expect(appels.map((a) => [a.url, a.init.cache, a.init.signal instanceof AbortSignal])).toEqual([[`${HOTE}/api/wifi/info`, 'no-store', true]]);
  });

  it('adresse mémorisée muette 900 ms : abandon, puis la page elle-même', async () => {
    vi.useFakeTimers();
    memoriserUrlMaitre(HOTE);
    reseau((url, init) =>
      url.startsWith(HOTE)
        ? new Promise((_, refuser) => init.signal?.addEventListener('abort', () => refuser(new DOMException('abandon', 'AbortError'))))
        : json({ mode_principal: true }),
    );
    const resultat = trouverPostePatron();
    await vi.advanceTimersByTimeAsync(900);
    expect(await resultat).toBe(true);
    expect(appels.map((a) => [a.url, a.init.signal ?? null])).toEqual([
      [`${HOTE}/api/wifi/info`, expect.any(AbortSignal)],
      ['/api/wifi/info', null],
    ]);
  });

  it('la page répond du HTML : non ; la découverte native répond : adresse mémorisée si elle est sûre', async () => {
    reseau(() => new Response('<!doctype html>', { headers: { 'Content-Type': 'text/html' } }));
    const reponses = [
      '{"ok":true,"pkg":"com.autre","url_base":"http://10.0.0.9:47820"}',
      '{"ok":true,"pkg":"com.zorvel.farnolt","url_base":"http://evil.example:47820"}',
      '{"ok":true,"pkg":"COM.ZORVEL.FARNOLT","url_base":"http://192.168.1.20:47820"}',
    ];
    const demandes: unknown[] = [];
    g[nomsPontBureau.global] = {
      core: {
        invoke: async (nom: string, args: unknown) => {
          demandes.push([nom, args]);
          return reponses.shift();
        },
      },
    };
    expect(await trouverPostePatron('123456')).toBe(false);
    expect(await trouverPostePatron('123456')).toBe(false);
    expect(lireUrlMaitre()).toBe('');
    expect(await trouverPostePatron('123456')).toBe(true);
    expect(lireUrlMaitre()).toBe('http://192.168.1.20:47820');
    expect(demandes[0]).toEqual(['decouvrir_maitre_wifi', { pkg: 'com.zorvel.farnolt', code: '123456' }]);
  });
});

describe('detecterModeSecondaire', () => {
  it('fenêtre de bureau sans signe : pas collaborateur, aucune requête', async () => {
    g[nomsPontBureau.global] = { core: { invoke: vi.fn() } };
    reseau(() => horsLigne());
    expect(await detecterModeSecondaire()).toEqual({ estSecondaire: false });
    expect(appels).toEqual([]);
  });

  it('navigateur sans aucun signe : pas collaborateur, aucune requête', async () => {
    reseau(() => horsLigne());
    expect(await detecterModeSecondaire()).toEqual({ estSecondaire: false });
    expect(appels).toEqual([]);
  });

  it('page servie par l’hôte : les informations de l’hôte', async () => {
    document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
    allerA('/rejoindre-equipe?invite=%20042917%20');
    reseau(() => json({ app_nom: 'ZORVEL', app_version: '1.2.0', mode_principal: true, revision: 4, structure_nom: 'Club' }));
    expect(await detecterModeSecondaire()).toEqual({
      estSecondaire: true,
      app_nom: 'ZORVEL',
      app_version: '1.2.0',
      structure_nom: 'Club',
      revision: 4,
      inviteParam: '042917',
    });
  });

  it.each([
    ['hôte injoignable, lien de jonction', '/rejoindre-equipe', () => horsLigne(), { estSecondaire: true, inviteParam: '' }],
    ['réponse HTML, drapeau absent', '/?invite=1', () => new Response('<html>', { headers: { 'Content-Type': 'text/html' } }), { estSecondaire: false, inviteParam: '1' }],
    ['JSON sans mode_principal', '/rejoindre-equipe', () => json({ ok: true }), { estSecondaire: true, inviteParam: '' }],
  ])('%s', async (_nom, chemin, routeur, attendu) => {
    allerA(chemin);
    reseau(routeur as Routeur);
    expect(await detecterModeSecondaire()).toEqual(attendu);
  });

  it('un registre dont le secret est vide ne compte pas ; le drapeau, si', async () => {
    localStorage.setItem('zorvel-wifi-reconnect-v2', JSON.stringify({ identifiant: 'awa', reconnect_secret: '' }));
    reseau(() => horsLigne());
    expect(await detecterModeSecondaire()).toEqual({ estSecondaire: false });
    localStorage.setItem(CLE_MODE_SECONDAIRE, '1');
    expect(await detecterModeSecondaire()).toEqual({ estSecondaire: true, inviteParam: '' });
  });
});

describe('jonction et connexion', () => {
  it('un lien collé : code envoyé, adresse du lien mémorisée, requêtes vers elle', async () => {
    reseau(() => json({ ok: true, attente_approbation: true, demande_id: 'dem-1' }));
    const r = await demanderRejoindre('http://10.0.0.1:47820/rejoindre-equipe?invite=042917&express=1', 'Tablette');
    expect(r).toMatchObject({ attente_approbation: true });
    expect(lireUrlMaitre()).toBe(HOTE);
    const envoi = appels.at(-1)!;
    expect(envoi.url).toBe(`${HOTE}/api/wifi/rejoindre`);
    expect(envoi.init.method).toBe('POST');
    // The device's identity goes with every request that opens a session.
    expect(corpsEnvoye(envoi)).toEqual({ code: '042917', device_label: 'Tablette', appareil: localStorage.getItem('zorvel-wifi-appareil') });
    expect(localStorage.getItem('zorvel-wifi-appareil')).toMatch(/^[0-9a-f]{32}$/);
  });

  it('aucun poste trouvé ni adresse dans le texte : le texte d’absence, sans envoi', async () => {
    reseau(() => horsLigne());
    expect(await demanderRejoindre('042917', 'x')).toEqual({
      ok: false,
      erreur: 'Aucun poste patron détecté : connectez-vous au même Wi-Fi ou au partage de connexion du patron puis réessayez.',
    });
  });

  it('une panne réseau de l’envoi remonte à l’écran', async () => {
    document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
    reseau(() => horsLigne());
    await expect(demanderRejoindre('042917', 'x')).rejects.toThrow('Failed to fetch');
    await expect(lireStatutDemande('dem-1')).rejects.toThrow();
    await expect(lireSelCompte('awa')).rejects.toThrow();
  });

  it('demande acceptée : jeton et registre mémorisés avec l’adresse de l’hôte', async () => {
    memoriserUrlMaitre(HOTE);
    reseau(() =>
      json({ ok: true, statut: 'acceptee', token: 'jeton-1', reconnect_secret: SECRET, compte: { identifiant: 'awa_kouba' } }),
    );
    await lireStatutDemande('dem-1 &x');
    expect(appels[0].url).toBe(`${HOTE}/api/wifi/statut-demande?demande_id=dem-1%20%26x`);
    expect(appels[0].init.cache).toBe('no-store');
    expect(lireJetonWifi()).toBe('jeton-1');
    expect(lireReconnexion()).toEqual({ identifiant: 'awa_kouba', reconnect_secret: SECRET, master_url: HOTE });
  });

  it('sel : identifiant nettoyé et encodé', async () => {
    memoriserUrlMaitre(HOTE);
    reseau(() => json({ ok: true, sel_hex: 'aa' }));
    await lireSelCompte('  Awa Kouba ');
    expect(appels.at(-1)!.url).toBe(`${HOTE}/api/wifi/salt?identifiant=awa%20kouba`);
  });

  it('connexion : empreintes PBKDF2, premier accès avec nouveau sel, jeton gardé mais aucun registre', async () => {
    document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
    reseau(() => json({ ok: true, token: 'jeton-2', compte: { identifiant: 'awa' } }));
    const sel = '00112233445566778899aabbccddeeff';
    const reponse = await connecterCollaborateur({
      identifiant: ' AWA ',
      selHex: sel,
      pin: '135790',
      motDePasse: 'Initial-42',
      codeInvite: '042917',
      nouveauPin: '246802',
      nouveauMotDePasse: 'Perso-2027',
      deviceLabel: 'Tablette',
    });
    expect(reponse).toMatchObject({ ok: true });
    const corps = corpsEnvoye(appels[0]);
    expect(appels[0].url).toBe('/api/wifi/login');
    expect(corps).toMatchObject({ identifiant: 'awa', code_invite: '042917', device_label: 'Tablette' });
    expect(corps.nouveau_sel_hex).toMatch(/^[0-9a-f]{32}$/);
    const pbkdf2 = (s: string, sl: string) => pbkdf2Sync(s, Buffer.from(sl, 'hex'), 600_000, 32, 'sha256').toString('hex');
    expect(corps.pin_hash_hex).toBe(pbkdf2('135790', sel));
    expect(corps.mot_de_passe_hash_hex).toBe(pbkdf2('Initial-42', sel));
    expect(corps.nouveau_pin_hash_hex).toBe(pbkdf2('246802', String(corps.nouveau_sel_hex)));
    expect(corps.nouveau_mdp_hash_hex).toBe(pbkdf2('Perso-2027', String(corps.nouveau_sel_hex)));
    expect(lireJetonWifi()).toBe('jeton-2');
    expect(lireReconnexion()).toBeNull();
  });

  it('connexion ordinaire : aucun nouveau sel, mot de passe vide quand il n’y en a pas', async () => {
    document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
    reseau(() => json({ ok: false, erreur: 'Trop de tentatives. Réessayez dans 30 s.' }, 429));
    const r = await connecterCollaborateur({ identifiant: 'awa', selHex: 'aa', pin: '123456', deviceLabel: 'x', nouveauPin: '12' });
    expect(r).toEqual({ ok: false, erreur: 'Trop de tentatives. Réessayez dans 30 s.' });
    expect(corpsEnvoye(appels[0])).toMatchObject({
      mot_de_passe_hash_hex: '',
      code_invite: '',
      nouveau_sel_hex: '',
      nouveau_pin_hash_hex: '',
      nouveau_mdp_hash_hex: '',
    });
    expect(lireJetonWifi()).toBe('');
  });
});

describe('reconnexion et lecture des données', () => {
  const registre = { identifiant: 'awa', reconnect_secret: SECRET, master_url: HOTE };

  it('sans registre : « Aucune session enregistrée. », sans requête', async () => {
    reseau(() => horsLigne());
    expect(await reconnecterSilencieusement()).toEqual({ ok: false, erreur: 'Aucune session enregistrée.' });
    expect(appels).toEqual([]);
  });

  it('401 : jeton et registre effacés, drapeau gardé', async () => {
    memoriserReconnexion(registre);
    memoriserJetonWifi('ancien');
    reseau((url) =>
      url.endsWith('/reconnexion') ? json({ ok: false, revoque: true, erreur: 'Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.' }, 401) : json({}),
    );
    expect(await reconnecterSilencieusement()).toEqual({
      ok: false,
      revoque: true,
      erreur: 'Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.',
    });
    expect(lireJetonWifi()).toBe('');
    expect(lireReconnexion()).toBeNull();
    expect(localStorage.getItem(CLE_MODE_SECONDAIRE)).toBe('1');
  });

  it('succès : nouveau jeton, registre réécrit ; hors réseau : « Hors du réseau. » et rien d’effacé', async () => {
    memoriserReconnexion(registre);
    localStorage.setItem('zorvel-wifi-appareil', 'a'.repeat(32));
    localStorage.setItem('zorvel-wifi-sequence', '3');
    reseau((url) => (url.endsWith('/reconnexion') ? json({ ok: true, token: 'neuf', seq_appareil: 41 }) : json({})));
    expect(await reconnecterSilencieusement()).toMatchObject({ ok: true, token: 'neuf' });
    expect(corpsEnvoye(appels.at(-1)!)).toEqual({ identifiant: 'awa', reconnect_secret: SECRET, device_label: 'Appareil collaborateur', appareil: 'a'.repeat(32) });
    expect(lireJetonWifi()).toBe('neuf');
    // The host applied this device's changes up to 41 (a counter restored from an older copy): new ones go above.
    expect(localStorage.getItem('zorvel-wifi-sequence')).toBe('41');

    reseau(() => horsLigne());
    expect(await reconnecterSilencieusement()).toEqual({ ok: false, erreur: 'Hors du réseau.' });
    expect(lireJetonWifi()).toBe('neuf');
    expect(lireReconnexion()).toEqual(registre);
  });

  it('instantané refusé 403 avec un registre : reconnexion, nouvel essai, nouveau jeton mémorisé', async () => {
    memoriserReconnexion(registre);
    memoriserJetonWifi('ancien');
    reseau((url, init) => {
      if (url.endsWith('/reconnexion')) return json({ ok: true, token: 'neuf' });
      if (url.endsWith('/info')) return json({ mode_principal: true });
      const jeton = (init.headers as Record<string, string>).Authorization;
      return jeton === 'Bearer neuf' ? json({ ok: true, tables: {} }) : json({ ok: false, erreur: 'Ce compte a été révoqué' }, 403);
    });
    expect(await lireSnapshotMaitre('ancien')).toEqual({ ok: true, tables: {} });
    expect(appels.map((a) => a.url.replace(HOTE, ''))).toEqual([
      '/api/wifi/snapshot',
      '/api/wifi/info',
      '/api/wifi/reconnexion',
      '/api/wifi/snapshot',
    ]);
    expect(lireJetonWifi()).toBe('neuf');
  });

  it('instantané : refus sans registre → révoqué ; refus après reconnexion réussie → erreur ordinaire ; hors réseau → rien de révoqué', async () => {
    memoriserUrlMaitre(HOTE);
    reseau(() => json({ ok: false, erreur: 'Session expirée après 5 minutes d\u2019inactivité.' }, 401));
    expect(await lireSnapshotMaitre('t')).toEqual({ ok: false, revoque: true, erreur: 'Session expirée après 5 minutes d\u2019inactivité.' });

    memoriserReconnexion(registre);
    reseau((url) => (url.endsWith('/reconnexion') ? json({ ok: true, token: 'neuf' }) : json({ ok: false, erreur: 'Refus' }, 401)));
    expect(await lireSnapshotMaitre('t')).toEqual({ ok: false, erreur: 'Refus' });
    expect(lireJetonWifi()).toBe('neuf');

    reseau(() => new Response('<html>', { status: 502 }));
    expect(await lireSnapshotMaitre('t')).toEqual({
      ok: false,
      erreur: "Hors du réseau : vos saisies sont gardées sur cet appareil et s'enverront dès le retour sur le Wi-Fi du patron.",
    });
  });

  it('instantané inchangé : l’étiquette renvoyée, 304 → la réponse gardée ; oubliée à la déconnexion et au refus', async () => {
    memoriserUrlMaitre(HOTE);
    const complet = { ok: true, revision: 3, tables: { t: [{ id: 'a' }] } };
    const etiquettes: (string | undefined)[] = [];
    let reponse: () => Response = () =>
      new Response(JSON.stringify(complet), { status: 200, headers: { 'Content-Type': 'application/json', ETag: '"v1"' } });
    reseau((_url, init) => {
      etiquettes.push((init.headers as Record<string, string>)['If-None-Match']);
      return reponse();
    });
    expect(await lireSnapshotMaitre('t')).toEqual(complet);
    reponse = () => new Response(null, { status: 304 });
    const garde = await lireSnapshotMaitre('t');
    expect(garde).toEqual(complet);
    expect(await lireSnapshotMaitre('t')).toBe(garde);
    expect(etiquettes).toEqual([undefined, '"v1"', '"v1"']);

    await deconnecterWifi('t');
    etiquettes.length = 0;
    // A 304 the page did not ask for is no data: read as a host out of reach.
    expect((await lireSnapshotMaitre('t')).ok).toBe(false);
    expect(etiquettes).toEqual([undefined]);

    // A reply without a tag, and a refusal, leave nothing to reuse.
    reponse = () => json(complet);
    await lireSnapshotMaitre('t');
    reponse = () => new Response(JSON.stringify(complet), { status: 200, headers: { ETag: '"v2"' } });
    await lireSnapshotMaitre('t');
    reponse = () => json({ ok: false, erreur: 'Refus' }, 401);
    await lireSnapshotMaitre('t');
    reponse = () => new Response(null, { status: 304 });
    expect((await lireSnapshotMaitre('t')).ok).toBe(false);
    expect(etiquettes.slice(-4)).toEqual([undefined, undefined, '"v2"', undefined]);
  });

  it('déconnexion : jeton oublié d’abord, panne ignorée', async () => {
    memoriserJetonWifi('t');
    reseau(() => horsLigne());
    await expect(deconnecterWifi('t')).resolves.toBeUndefined();
    expect(lireJetonWifi()).toBe('');
    expect(appels[0].init.headers).toEqual({ Authorization: 'Bearer t' });
  });
});
