import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installerBureauFactice, installerTelephoneFactice, retirerPonts } from '../testing/essais-ponts';
import { manifesteEssai, nouvelleCle } from '../testing/essais-signature';
import { RAISON_AUTRE_APPLICATION, RAISON_SIGNATURE_REFUSEE } from './manifeste';
import { CLE_DERNIERE_VERIFICATION } from './rappel';
import { MESSAGE_HORS_LIGNE } from './textes';
import { adressesManifeste, DELAI_MANIFESTE_MS, lireManifesteNatif, verifierMisesAJour } from './verification';

// The maker's key in this file is one the test holds: the same pair as nouvelleCle(7).
vi.mock('../identite', async (original) =>
  (await import('../testing/essais-cle')).identiteAvecCleEssai(await original<typeof import('../identite')>()),
);

const cle = nouvelleCle(7);
const MAINTENANT = Date.UTC(2026, 11, 5, 10, 0, 0);
const [PREMIERE, SECONDE] = adressesManifeste('zorvel-farnolt.example', 'farnolt', '2.2.0', 'windows');
const enJson = (status: number, body: unknown) => JSON.stringify({ body: typeof body === 'string' ? body : JSON.stringify(body), error: '', status });

let fetchFactice: ReturnType<typeof vi.fn>;
beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(MAINTENANT);
  fetchFactice = vi.fn(async () => {
    throw new TypeError('Failed to fetch');
  });
  vi.stubGlobal('fetch', fetchFactice);
});
afterEach(() => {
  retirerPonts();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('adressesManifeste', () => {
  it('les deux adresses, dans l’ordre, avec leur requête encodée', () => {
    expect([PREMIERE, SECONDE]).toEqual([
      'https://www.zorvel-farnolt.example/wp-json/zorvel/v2/update/manifest?app=farnolt&current=2.2.0&platform=windows',
      'https://www.zorvel-farnolt.example/index.php?rest_route=/zorvel/v2/update/manifest&app=farnolt&current=2.2.0&platform=windows',
    ]);
    expect(adressesManifeste('h', 'a b&c', '2.2.0+x', 'android')[0]).toBe(
      'https://www.h/wp-json/zorvel/v2/update/manifest?app=a%20b%26c&current=2.2.0%2Bx&platform=android',
    );
  });

  it('la plateforme suit le shell : android sans pont de bureau', () => {
    expect(adressesManifeste()[0]).toMatch(/&platform=android$/);
    installerBureauFactice(() => null);
    expect(adressesManifeste()[0]).toMatch(/&platform=windows$/);
  });
});

describe('lireManifesteNatif', () => {
  it('sans shell : rien', async () => {
    expect(await lireManifesteNatif(PREMIERE)).toBeNull();
  });

  it('le module du téléphone passe avant le bureau ; la réponse est normalisée', async () => {
    const appels = installerBureauFactice(() => enJson(200, {}));
    installerTelephoneFactice({ getUpdateManifest: async (a: unknown) => ({ status: 204, body: 7, extra: a }) });
    expect(await lireManifesteNatif(PREMIERE)).toEqual({ status: 204, body: '', error: '' });
    expect(appels).toEqual([]);
  });

  it.each([
    ['rejet', () => { throw 'Destination manifeste non autorisée (UNI-33).'; }, { status: 0, body: '', error: 'Destination manifeste non autorisée (UNI-33).' }],
    ['réponse illisible', () => 'pas du json', { status: 0, body: '', error: expect.stringContaining('JSON') }],
    ['champs mal typés', () => JSON.stringify({ status: '200', body: null, error: 3 }), { status: 0, body: '', error: '' }],
  ])('bureau : %s', async (_nom, repondre, attendu) => {
    installerBureauFactice(repondre);
    expect(await lireManifesteNatif(PREMIERE)).toEqual(attendu);
  });
});

describe('verifierMisesAJour', () => {
  it('404 par le natif : seconde adresse, sans fetch ; ok false → son message, heure notée', async () => {
    const appels = installerBureauFactice((_c, args) =>
      args.url === PREMIERE ? enJson(404, '<h1>Introuvable</h1>') : enJson(200, { ok: false, message: 'Service en maintenance.' }),
    );
    expect(await verifierMisesAJour()).toEqual({
      ok: true,
      miseAJourDisponible: false,
      versionActuelle: '2.2.0',
      derniereVersion: '2.2.0',
      message: 'Service en maintenance.',
    });
    expect(appels.map((a) => [a.commande, a.args.url])).toEqual([
      ['verifier_manifeste_maj_http', PREMIERE],
      ['verifier_manifeste_maj_http', SECONDE],
    ]);
    expect(fetchFactice).not.toHaveBeenCalled();
    expect(localStorage.getItem(CLE_DERNIERE_VERIFICATION)).toBe(String(MAINTENANT));
  });

  it('statut 0 (curl absent) : la même adresse par fetch, avec Accept et un délai', async () => {
    installerBureauFactice(() => JSON.stringify({ body: '', error: 'curl.exe: No such file or directory (os error 2)', status: 0 }));
    fetchFactice.mockImplementation(async () => new Response(JSON.stringify({ ok: true, latest_version: '2.2.0' }), { status: 200 }));
    const r = await verifierMisesAJour();
    expect(r.message).toBe('Votre application est à jour (version 2.2.0). Vos données restent 100 % hors ligne.');
    expect(r).toMatchObject({ ok: true, miseAJourDisponible: false, derniereVersion: '2.2.0', manifeste: { latest_version: '2.2.0' } });
    const [url, init] = fetchFactice.mock.calls[0] as [string, RequestInit];
    expect(url).toBe(PREMIERE);
    expect(init).toMatchObject({ method: 'GET', headers: { Accept: 'application/json' } });
    expect(init.signal).toBeInstanceOf(AbortSignal);
  });

  it.each([
    ['certificat refusé', 'curl: (60) SSL certificate problem: self-signed certificate'],
    ['révocation', 'curl: (35) schannel: next InitializeSecurityContext failed: Unknown error (0x80092012) - The revocation function was unable to check revocation for the certificate.'],
    ['nom introuvable', 'curl: (6) Could not resolve host: www.zorvel-farnolt.example'],
    ['délai', 'curl: (28) Operation timed out after 12001 milliseconds with 0 bytes received'],
    ['sans route', 'Aucune route réseau vers Internet sur cet appareil.'],
  ])('statut 0 (%s) : la même adresse par la vue web, puis la seconde adresse par le natif et par la vue web', async (_nom, erreur) => {
    const appels = installerBureauFactice(() => JSON.stringify({ body: '', error: erreur, status: 0 }));
    const ordre: string[] = [];
    fetchFactice.mockImplementation(async (url: string) => {
      ordre.push(`natif ${appels.length} · fetch ${url === PREMIERE ? 1 : 2}`);
      if (url === PREMIERE) throw new TypeError('Failed to fetch');
      return new Response(JSON.stringify({ ok: true, latest_version: '2.2.0' }), { status: 200 });
    });
    const r = await verifierMisesAJour();
    expect(r).toMatchObject({ ok: true, miseAJourDisponible: false, derniereVersion: '2.2.0' });
    expect(appels.map((a) => a.args.url)).toEqual([PREMIERE, SECONDE]);
    // Each address through the system's client first, then the web view.
    expect(ordre).toEqual(['natif 1 · fetch 1', 'natif 2 · fetch 2']);
  });

  it('les deux adresses en échec : la phrase hors ligne, rien de noté', async () => {
    installerBureauFactice(() => {
      throw 'Tâche interrompue : annulée';
    });
    expect(await verifierMisesAJour()).toEqual({
      ok: false,
      miseAJourDisponible: false,
      versionActuelle: '2.2.0',
      derniereVersion: '2.2.0',
      message: MESSAGE_HORS_LIGNE,
    });
    expect(fetchFactice.mock.calls.map((c) => c[0])).toEqual([PREMIERE, SECONDE]);
    expect(localStorage.getItem(CLE_DERNIERE_VERIFICATION)).toBeNull();
  });

  it.each([
    ['corps vide', enJson(200, '  ')],
    ['pas du JSON', enJson(200, '<html>')],
    ['un tableau', enJson(200, [])],
    ['null', enJson(200, 'null')],
    ['statut 500', enJson(500, { ok: true })],
    ['statut 199', enJson(199, { ok: true })],
  ])('%s : adresse suivante', async (_nom, reponse) => {
    installerBureauFactice(() => reponse);
    expect((await verifierMisesAJour()).message).toBe(MESSAGE_HORS_LIGNE);
    expect(fetchFactice).not.toHaveBeenCalled();
  });

  it('sans message ni version : déjà la dernière version certifiée', async () => {
    installerBureauFactice(() => enJson(200, { ok: true, latest_version: '' }));
    expect((await verifierMisesAJour()).message).toBe('Vous utilisez déjà la dernière version certifiée (2.2.0).');
  });

  it('2.2.0.9 : à jour', async () => {
    installerBureauFactice(() => enJson(200, cle.signer(manifesteEssai({ latest_version: '2.2.0.9' }))));
    expect(await verifierMisesAJour()).toMatchObject({ ok: true, miseAJourDisponible: false, derniereVersion: '2.2.0.9' });
  });

  it('une version plus récente, vérifiée : disponible', async () => {
    const manifeste = cle.signer(manifesteEssai());
    installerBureauFactice(() => enJson(200, manifeste));
    expect(await verifierMisesAJour()).toEqual({
      ok: true,
      miseAJourDisponible: true,
      versionActuelle: '2.2.0',
      derniereVersion: '2.3.0',
      manifeste,
      message: 'Nouvelle version 2.3.0 disponible et vérifiée. Vos données seront intégralement conservées.',
    });
  });

  it.each([
    ['mal signé', nouvelleCle().signer(manifesteEssai()), RAISON_SIGNATURE_REFUSEE],
    ['un autre produit', cle.signer(manifesteEssai({ slug: 'autre' })), RAISON_AUTRE_APPLICATION],
  ])('%s : refusé, la seconde adresse n’est pas essayée', async (_nom, manifeste, raison) => {
    const appels = installerBureauFactice(() => enJson(200, manifeste));
    expect(await verifierMisesAJour()).toEqual({
      ok: false,
      miseAJourDisponible: false,
      versionActuelle: '2.2.0',
      derniereVersion: '2.2.0',
      message: raison,
    });
    expect(appels).toHaveLength(1);
  });

  it('un service qui ne répond pas est abandonné après 12 s', async () => {
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fetchFactice.mockImplementation(
      (_url: string, init: RequestInit) =>
        new Promise((_ok, refuser) => init.signal!.addEventListener('abort', () => refuser(new DOMException('abandon', 'AbortError')))),
    );
    const resultat = verifierMisesAJour();
    await vi.advanceTimersByTimeAsync(DELAI_MANIFESTE_MS - 1);
    expect(fetchFactice).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(DELAI_MANIFESTE_MS);
    expect((await resultat).message).toBe(MESSAGE_HORS_LIGNE);
    expect(fetchFactice).toHaveBeenCalledTimes(2);
  });
});
