import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale, CLE_SAUVEGARDE_PREVENTIVE, type SauvegardePreventive } from '../store';
import { enregistrerFichier } from '../documents/fichiers';
import { sha256HexSync } from '../store/empreinte-synchrone';
import { installerBureauFactice, installerTelephoneFactice, retirerPonts } from '../testing/essais-ponts';
import { manifesteEssai, nouvelleCle } from '../testing/essais-signature';
import { installerApkVerifie, installerMiseAJour, nomFichierInstalleur } from './installation';
import { RAISON_SIGNATURE_REFUSEE } from './manifeste';
import type { ProgressionMaj } from './presentation';

// The maker's key in this file is one the test holds: the same pair as nouvelleCle(7).
vi.mock('../identite', async (original) =>
  (await import('../testing/essais-cle')).identiteAvecCleEssai(await original<typeof import('../identite')>()),
);
vi.mock('../documents/fichiers', async (original) => ({
  ...(await original<typeof import('../documents/fichiers')>()),
  enregistrerFichier: vi.fn(async (nom: string) => ({ ok: true, chemin: nom, message: `Fichier « ${nom} » téléchargé.` })),
}));

const cle = nouvelleCle(7);
const octetsInstalleur = new Uint8Array(5000).map((_, i) => (i * 31) & 0xff);
const empreinte = sha256HexSync(octetsInstalleur);
const manifeste = cle.signer(manifesteEssai({ sha256_binaire: empreinte.toUpperCase(), filename: undefined }));

const journal = async () => (await baseLocale.journal.orderBy('horodatage').toArray()).map((e) => [e.action, e.cible, e.details]);
const copie = async () => (await baseLocale.meta.get(CLE_SAUVEGARDE_PREVENTIVE))?.valeur as SauvegardePreventive | undefined;

function suivreProgression() {
  const points: ProgressionMaj[] = [];
  return { points, onProgression: (p: ProgressionMaj) => points.push(p) };
}

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  vi.mocked(enregistrerFichier).mockClear();
});
afterEach(() => {
  retirerPonts();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('installerMiseAJour sur le bureau', () => {
  it('2, 5, 20, 100 %, la copie puis l’installation journalisées, le message de la commande', async () => {
    const appels = installerBureauFactice(() =>
      JSON.stringify({ message: 'Installeur Windows vérifié (SHA-256 conforme) et lancé.', ok: true, path: '/u/ZORVEL_farnolt_v2.3.0.exe', sha256: empreinte }),
    );
    const { points, onProgression } = suivreProgression();
    const r = await installerMiseAJour({ manifeste, utilisateur: 'chef', onProgression });

    expect(r).toEqual({
      ok: true,
      permissionRequise: false,
      cheminLocal: '/u/ZORVEL_farnolt_v2.3.0.exe',
      message: 'Installeur Windows vérifié (SHA-256 conforme) et lancé.',
    });
    expect(points.map((p) => p.pourcentage)).toEqual([2, 5, 20, 100]);
    expect(points.map((p) => p.etape)).toEqual([
      'Sauvegarde locale préventive de vos données…',
      'Téléchargement sécurisé de la mise à jour…',
      'Téléchargement en cours (20 %)…',
      'Téléchargement en cours (100 %)…',
    ]);
    expect(appels).toEqual([
      {
        commande: 'telecharger_et_lancer_maj_exe',
        args: { url: manifeste.download_url, nomFichier: 'ZORVEL_farnolt_v2.3.0.exe', sha256Attendu: empreinte },
      },
    ]);
    expect(await journal()).toEqual([
      ['SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', '0 fiche(s) protégées'],
      ['INSTALLATION_MAJ_VERIFIEE', '2.3.0', empreinte.slice(0, 16)],
    ]);
  });

  it('empreinte refusée par la commande : message Windows, copie écrite, aucune installation journalisée', async () => {
    installerBureauFactice(() => {
      throw 'Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.';
    });
    const r = await installerMiseAJour({ manifeste });
    expect(r.ok).toBe(false);
    expect(r.message).toBe(
      'Échec de la mise à jour Windows : Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.',
    );
    expect(await copie()).toBeDefined();
    expect((await journal()).map(([action]) => action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ']);
  });

  it('sans message de la commande : la phrase par défaut', async () => {
    installerBureauFactice(() => JSON.stringify({ ok: true, path: '/u/x.exe' }));
    const r = await installerMiseAJour({ manifeste });
    expect(r.message).toBe('Installeur Windows vérifié et lancé. Vos données locales sont intégralement conservées.');
  });

  it('un manifeste qui ne se vérifie plus : rien n’est écrit ni téléchargé', async () => {
    const appels = installerBureauFactice(() => null);
    const r = await installerMiseAJour({ manifeste: { ...manifeste, latest_version: '9.0.0' } });
    expect(r).toEqual({ ok: false, message: RAISON_SIGNATURE_REFUSEE });
    expect(appels).toEqual([]);
    expect(await copie()).toBeUndefined();
    expect(await baseLocale.journal.count()).toBe(0);
  });

  it('la copie préventive qui échoue arrête tout et rejette', async () => {
    const appels = installerBureauFactice(() => null);
    vi.spyOn(baseLocale.meta, 'put').mockRejectedValue(new Error('QuotaExceededError'));
    await expect(installerMiseAJour({ manifeste })).rejects.toThrow('QuotaExceededError');
    expect(appels).toEqual([]);
    expect(await baseLocale.journal.count()).toBe(0);
  });
});

describe('installerMiseAJour sur le téléphone', () => {
  it('progression du module natif, permission demandée, écouteur retiré', async () => {
    const retire = vi.fn();
    let ecoute: ((e: unknown) => void) | undefined;
    const telecharger = vi.fn(async () => {
      ecoute?.({ receivedBytes: 1_048_576, totalBytes: 4_194_304, pct: 25 });
      ecoute?.({ receivedBytes: 5_000_000, totalBytes: 4_194_304, pct: 140 });
      return { ok: true, launched: false, permissionRequired: true, path: '/sdcard/maj.apk' };
    });
    installerTelephoneFactice({
      addListener: async (nom: string, f: (e: unknown) => void) => {
        expect(nom).toBe('updateProgress');
        ecoute = f;
        return { remove: retire };
      },
      downloadAndInstallUpdate: telecharger,
    });
    const { points, onProgression } = suivreProgression();
    const android = cle.signer(manifesteEssai({ platform: 'android', sha256_binaire: empreinte }));
    const r = await installerMiseAJour({ manifeste: android, onProgression });

    expect(telecharger).toHaveBeenCalledWith({
      url: android.download_url,
      filename: 'ZORVEL_farnolt_v2.3.0.apk',
      expectedSha256: empreinte,
    });
    expect(points.slice(2).map((p) => [p.pourcentage, p.moRecus, p.moAttendus, p.etape])).toEqual([
      [25, 1, 4, 'Téléchargement en cours (25 %)…'],
      [100, 4.77, 4, 'Téléchargement en cours (100 %)…'],
    ]);
    expect(r).toEqual({
      ok: true,
      permissionRequise: true,
      cheminLocal: '/sdcard/maj.apk',
      message:
        "Autorisez l'installation depuis cette source sur votre téléphone, puis appuyez sur Lancer l'installation maintenant.",
    });
    expect(retire).toHaveBeenCalledOnce();
    expect((await journal()).map(([action]) => action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ', 'INSTALLATION_MAJ_VERIFIEE']);
  });

  it('une erreur du module : message, écouteur retiré quand même', async () => {
    const retire = vi.fn(() => {
      throw new Error('déjà retiré');
    });
    installerTelephoneFactice({
      addListener: () => ({ remove: retire }),
      downloadAndInstallUpdate: async () => {
        throw new Error('espace insuffisant');
      },
    });
    const r = await installerMiseAJour({ manifeste, onProgression: () => {} });
    expect(r).toMatchObject({ ok: false, message: 'Échec du téléchargement de la mise à jour : espace insuffisant' });
    expect(retire).toHaveBeenCalledOnce();
    expect((await journal()).map(([action]) => action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ']);
  });

  it('installerApkVerifie : avec et sans le module', async () => {
    expect(await installerApkVerifie('/a.apk', empreinte)).toEqual({
      ok: false,
      permissionRequise: false,
      message: 'Installation directe Android indisponible.',
    });
    const installer = vi.fn(async () => ({ ok: true }));
    installerTelephoneFactice({ installVerifiedApk: installer });
    expect(await installerApkVerifie('/a.apk', empreinte)).toEqual({
      ok: true,
      permissionRequise: false,
      message: "Fenêtre d'installation Android ouverte.",
    });
    expect(installer).toHaveBeenCalledWith({ path: '/a.apk', expectedSha256: empreinte });
  });
});

/** A server reply streaming `morceaux`, with optional headers. */
function reponseEnMorceaux(morceaux: Uint8Array[], entetes: Record<string, string> = {}, coupure = false): Response {
  let i = 0;
  const flux = new ReadableStream<Uint8Array>({
    pull(controleur) {
      if (i < morceaux.length) controleur.enqueue(morceaux[i++]);
      else if (coupure) controleur.error(new TypeError('network error'));
      else controleur.close();
    },
  });
  return new Response(flux, { status: 200, headers: entetes });
}

const decouper = (octets: Uint8Array, n: number) =>
  Array.from({ length: Math.ceil(octets.length / n) }, (_, k) => octets.slice(k * n, (k + 1) * n));

describe('installerMiseAJour dans un navigateur', () => {
  const web = cle.signer(manifesteEssai({ sha256_binaire: empreinte, size_bytes: undefined, filename: 'Setup 2.3.0.exe' }));

  it('sans longueur ni size_bytes : 60 % à chaque morceau, puis 98 et 100 ; enregistré et journalisé', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => reponseEnMorceaux(decouper(octetsInstalleur, 2000))));
    const { points, onProgression } = suivreProgression();
    const r = await installerMiseAJour({ manifeste: web, utilisateur: 'chef', onProgression });

    expect(points.map((p) => p.pourcentage)).toEqual([2, 60, 60, 60, 98, 100]);
    expect(points[1].etape).toBe('Téléchargement : 0 Mo');
    expect(points[3]).toMatchObject({ moRecus: 0, moAttendus: 0 });
    expect(points[4].etape).toBe("Contrôle d'intégrité SHA-256 et signature…");
    expect(points[5].etape).toBe('Mise à jour vérifiée prête.');
    const [nom, type, base64, ouvrir] = vi.mocked(enregistrerFichier).mock.calls[0];
    expect([nom, type, ouvrir]).toEqual(['Setup 2.3.0.exe', 'application/octet-stream', true]);
    expect(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))).toEqual(octetsInstalleur);
    expect(r).toEqual({
      ok: true,
      cheminLocal: 'Setup 2.3.0.exe',
      message:
        "Fichier de mise à jour v2.3.0 vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.",
    });
    expect(await journal()).toEqual([
      ['SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', '0 fiche(s) protégées'],
      ['TELECHARGEMENT_MAJ_VERIFIEE', '2.3.0', empreinte.slice(0, 16)],
    ]);
  });

  it('avec une longueur annoncée : pourcentage arrondi et plafonné à 96, mégaoctets attendus dans le texte', async () => {
    const gros = new Uint8Array(2_097_152);
    const m = cle.signer(manifesteEssai({ sha256_binaire: sha256HexSync(gros), platform: 'android' }));
    vi.stubGlobal('fetch', vi.fn(async () => reponseEnMorceaux(decouper(gros, 600_000), { 'content-length': '2097152' })));
    const { points, onProgression } = suivreProgression();
    await installerMiseAJour({ manifeste: m, onProgression });
    expect(points.slice(1, -2).map((p) => p.pourcentage)).toEqual([29, 57, 86, 96]);
    expect(points[1].etape).toBe('Téléchargement : 0,57 Mo / 2 Mo');
    expect(vi.mocked(enregistrerFichier).mock.calls[0][1]).toBe('application/vnd.android.package-archive');
  });

  it('une empreinte qui diffère : jamais enregistré', async () => {
    const autre = octetsInstalleur.slice();
    autre[0] ^= 1;
    vi.stubGlobal('fetch', vi.fn(async () => reponseEnMorceaux([autre])));
    const r = await installerMiseAJour({ manifeste: web });
    expect(r).toEqual({
      ok: false,
      message:
        'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.',
    });
    expect(enregistrerFichier).not.toHaveBeenCalled();
    expect((await journal()).map(([action]) => action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ']);
  });

  it.each([
    ['HTTP 404', async () => new Response('introuvable', { status: 404 }), 'Le téléchargement a été interrompu (code 404). Appuyez sur Réessayer.'],
    ['coupure en route', async () => reponseEnMorceaux([octetsInstalleur.slice(0, 10)], {}, true), 'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.'],
    ['réseau absent', async () => { throw new TypeError('Failed to fetch'); }, 'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.'],
  ])('%s', async (_nom, repondre, message) => {
    vi.stubGlobal('fetch', vi.fn(repondre));
    expect(await installerMiseAJour({ manifeste: web })).toEqual({ ok: false, message });
    expect(enregistrerFichier).not.toHaveBeenCalled();
  });

  it("l'enregistrement qui échoue : son propre message", async () => {
    vi.stubGlobal('fetch', vi.fn(async () => reponseEnMorceaux([octetsInstalleur])));
    vi.mocked(enregistrerFichier).mockResolvedValueOnce({ ok: false, message: 'Échec du téléchargement : refusé' });
    expect(await installerMiseAJour({ manifeste: web })).toMatchObject({ ok: false, message: 'Échec du téléchargement : refusé' });
    expect((await journal()).map(([action]) => action)).toEqual(['SAUVEGARDE_PREVENTIVE_MAJ']);
  });
});

describe('nomFichierInstalleur', () => {
  it.each([
    [{ filename: 'Setup.exe' }, 'Setup.exe'],
    [{ filename: '' }, 'ZORVEL_farnolt_v2.3.0.exe'],
    [{ filename: undefined, platform: 'android' }, 'ZORVEL_farnolt_v2.3.0.apk'],
    [{ filename: undefined, platform: 'Windows' }, 'ZORVEL_farnolt_v2.3.0.apk'],
  ])('%o → %s', (champs, nom) => {
    expect(nomFichierInstalleur(manifesteEssai(champs))).toBe(nom);
  });
});
