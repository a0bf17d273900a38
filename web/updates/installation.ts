// Installing a verified update: the manifest is checked again, every business record is copied into
// the database before anything is downloaded, then the installer comes through the desktop command,
// the phone's plug-in, or, in a plain browser, is downloaded here, checked against its SHA-256 and
// handed to the user as a saved file.
import { enregistrerFichier, texteErreur } from '../documents/fichiers';
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { octetsEnBase64 } from '../base64';
import { obtenirPontBureau, obtenirPontMobile, plateformeCourante, type PontMobile } from '../pont';
import { baseLocale, isoMaintenant, journaliser, sha256Hex, type FicheStockee } from '../store';
import { empreinteNormalisee, tailleOctets, texteChamp, verifierManifeste, type ManifesteMaj } from './manifeste';
import { moDepuisOctets, texteMo, type ProgressionMaj } from './presentation';
import { PHRASE_DONNEES_LOCALES_CONSERVEES } from './textes';
import { slugApplication } from './versions';

export const CLE_SAUVEGARDE_PREVENTIVE = 'sauvegarde_preventive_avant_maj';

export interface ResultatInstallationMaj {
  ok: boolean;
  message: string;
  /** The phone must be allowed to install from this source before the package can open. */
  permissionRequise?: boolean;
  cheminLocal?: string;
}

export interface ResultatInstallationNative {
  ok: boolean;
  lancee: boolean;
  permissionRequise: boolean;
  chemin?: string;
  message: string;
}

/** The copy of the business records kept in `meta` before an update. */
export interface SauvegardePreventive {
  cree_le_utc: string;
  version_avant_maj: string;
  identifiant_paquet: string;
  total_fiches: number;
  structure: unknown;
  comptes_nb: number;
  tables: Record<string, FicheStockee[]>;
}

type RapportOctets = (p: Omit<ProgressionMaj, 'etape'>) => void;

/** SHA-256 of bytes, 64 lower-case hexadecimal digits. */
export function sha256Octets(octets: Uint8Array): Promise<string> {
  return sha256Hex(octets);
}

/** The manifest's file name, else "ZORVEL_<slug>_v<version>.exe" (or ".apk" off Windows). */
export function nomFichierInstalleur(manifeste: ManifesteMaj): string {
  const propose = texteChamp(manifeste.filename);
  if (propose !== '') return propose;
  const extension = manifeste.platform === 'windows' ? 'exe' : 'apk';
  const slug = slugApplication(identiteApplication.identifiantPaquet);
  return `ZORVEL_${slug}_v${texteChamp(manifeste.latest_version)}.${extension}`;
}

/**
 * Copies every row of the five module tables (samples and training records included), the
 * organisation settings and the number of accounts into one `meta` row, replacing the last copy, and
 * journals it. The copy and its journal entry commit together. Rejects when the database fails.
 */
export async function sauvegardePreventive(
  utilisateur = 'proprietaire',
): Promise<{ ok: true; totalFiches: number; horodatageIso: string }> {
  const horodatageIso = isoMaintenant();
  const tablesModules = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  return baseLocale.transaction(
    'rw',
    [...tablesModules, baseLocale.parametres, baseLocale.comptes, baseLocale.meta, baseLocale.journal],
    async () => {
      const tables: Record<string, FicheStockee[]> = {};
      let totalFiches = 0;
      for (const table of tablesModules) {
        const lignes = await table.toArray();
        tables[table.name] = lignes;
        totalFiches += lignes.length;
      }
      const structure = await baseLocale.parametres.get('structure');
      const copie: SauvegardePreventive = {
        cree_le_utc: horodatageIso,
        version_avant_maj: identiteApplication.version,
        identifiant_paquet: identiteApplication.identifiantPaquet,
        total_fiches: totalFiches,
        structure: structure ? structure.valeur : null,
        comptes_nb: await baseLocale.comptes.count(),
        tables,
      };
      await baseLocale.meta.put({ cle: CLE_SAUVEGARDE_PREVENTIVE, valeur: copie });
      await journaliser(
        utilisateur,
        'SAUVEGARDE_PREVENTIVE_MAJ',
        identiteApplication.version,
        `${totalFiches} fiche(s) protégées`,
      );
      return { ok: true as const, totalFiches, horodatageIso };
    },
  );
}

type MethodeNative = (...args: unknown[]) => unknown;

/** A plug-in method, to be called with the plug-in as `this` (its proxies need it). */
function methode(pont: PontMobile, nom: string): MethodeNative | null {
  const m = pont[nom];
  return typeof m === 'function' ? (m as unknown as MethodeNative) : null;
}

function champ(reponse: unknown, cle: string): unknown {
  return typeof reponse === 'object' && reponse !== null ? (reponse as Record<string, unknown>)[cle] : undefined;
}

function texteOuVide(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

/** Through the phone's plug-in, with its progress events; the listener goes in every case. */
async function installerParLeTelephone(
  pont: PontMobile,
  telecharger: MethodeNative,
  url: string,
  nomFichier: string,
  sha256Attendu: string,
  onProgression?: RapportOctets,
): Promise<ResultatInstallationNative> {
  let ecouteur: unknown;
  try {
    const ajouter = methode(pont, 'addListener');
    if (onProgression && ajouter) {
      ecouteur = await ajouter.call(pont, 'updateProgress', (evenement: unknown) => {
        const pct = Number(champ(evenement, 'pct'));
        onProgression({
          pourcentage: Number.isFinite(pct) ? Math.min(100, Math.max(0, pct)) : 0,
          moRecus: moDepuisOctets(Number(champ(evenement, 'receivedBytes')) || 0),
          moAttendus: moDepuisOctets(Number(champ(evenement, 'totalBytes')) || 0),
        });
      });
    }
    const reponse = await telecharger.call(pont, { url, filename: nomFichier, expectedSha256: sha256Attendu });
    const permissionRequise = champ(reponse, 'permissionRequired') === true;
    const message = texteOuVide(champ(reponse, 'message'));
    return {
      ok: champ(reponse, 'ok') === true,
      lancee: champ(reponse, 'launched') === true,
      permissionRequise,
      chemin: texteOuVide(champ(reponse, 'path')) || undefined,
      message:
        message !== ''
          ? message
          : permissionRequise
            ? "Autorisez l'installation depuis cette source sur votre téléphone, puis appuyez sur Lancer l'installation maintenant."
            : "Fenêtre d'installation Android ouverte.",
    };
  } catch (e) {
    return {
      ok: false,
      lancee: false,
      permissionRequise: false,
      message: `Échec du téléchargement de la mise à jour : ${texteErreur(e)}`,
    };
  } finally {
    try {
      const retrait = methode((ecouteur ?? {}) as PontMobile, 'remove');
      if (retrait) await retrait.call(ecouteur);
    } catch {
      // The download is over either way; a listener that cannot be removed changes nothing.
    }
  }
}

/** The native ways: the phone's plug-in first, else the desktop command (download, check, launch). */
export async function telechargerEtInstallerNatif({
  url,
  nomFichier,
  sha256Attendu,
  onProgression,
}: {
  url: string;
  nomFichier: string;
  sha256Attendu: string;
  onProgression?: RapportOctets;
}): Promise<ResultatInstallationNative> {
  const mobile = obtenirPontMobile();
  const telecharger = mobile ? methode(mobile, 'downloadAndInstallUpdate') : null;
  if (mobile && telecharger) {
    return installerParLeTelephone(mobile, telecharger, url, nomFichier, sha256Attendu, onProgression);
  }
  const bureau = obtenirPontBureau();
  if (!bureau) return { ok: false, lancee: false, permissionRequise: false, message: 'Support natif indisponible.' };
  try {
    onProgression?.({ pourcentage: 20, moRecus: 0, moAttendus: 0 });
    const texte = await bureau.invoke('telecharger_et_lancer_maj_exe', { url, nomFichier, sha256Attendu });
    onProgression?.({ pourcentage: 100, moRecus: 0, moAttendus: 0 });
    const resultat: unknown = JSON.parse(String(texte));
    const ok = champ(resultat, 'ok') === true;
    const message = texteOuVide(champ(resultat, 'message'));
    return {
      ok,
      lancee: ok,
      permissionRequise: false,
      chemin: texteOuVide(champ(resultat, 'path')) || undefined,
      message: message !== '' ? message : `Installeur Windows vérifié et lancé. ${PHRASE_DONNEES_LOCALES_CONSERVEES}`,
    };
  } catch (e) {
    return {
      ok: false,
      lancee: false,
      permissionRequise: false,
      message: `Échec de la mise à jour Windows : ${texteErreur(e)}`,
    };
  }
}

/** Opens a package the plug-in downloaded and verified earlier (after the user allowed the source). */
export async function installerApkVerifie(
  chemin: string,
  sha256Attendu: string,
): Promise<{ ok: boolean; permissionRequise: boolean; message: string }> {
  const mobile = obtenirPontMobile();
  const installer = mobile ? methode(mobile, 'installVerifiedApk') : null;
  if (!mobile || !installer) {
    return { ok: false, permissionRequise: false, message: 'Installation directe Android indisponible.' };
  }
  try {
    const reponse = await installer.call(mobile, { path: chemin, expectedSha256: sha256Attendu });
    const message = texteOuVide(champ(reponse, 'message'));
    return {
      ok: champ(reponse, 'ok') === true,
      permissionRequise: champ(reponse, 'permissionRequired') === true,
      message: message !== '' ? message : "Fenêtre d'installation Android ouverte.",
    };
  } catch (e) {
    return { ok: false, permissionRequise: false, message: texteErreur(e) };
  }
}

export const lancerApkVerifie = installerApkVerifie;

/** A plain browser: download here, check the digest, hand the file to the user. */
async function telechargerDansLeNavigateur(
  manifeste: ManifesteMaj,
  nomFichier: string,
  extension: 'exe' | 'apk',
  sha256Attendu: string,
  utilisateur: string,
  rapporter: (p: ProgressionMaj) => void,
): Promise<ResultatInstallationMaj> {
  const version = texteChamp(manifeste.latest_version);
  try {
    const reponse = await fetch(texteChamp(manifeste.download_url), { method: 'GET' });
    if (!reponse.ok || !reponse.body) {
      return {
        ok: false,
        message: `Le téléchargement a été interrompu (code ${reponse.status}). Appuyez sur Réessayer.`,
      };
    }
    const annoncee = Number(reponse.headers.get('content-length'));
    const attendus = Number.isFinite(annoncee) && annoncee > 0 ? annoncee : tailleOctets(manifeste.size_bytes);
    const moAttendus = moDepuisOctets(attendus);
    const morceaux: Uint8Array[] = [];
    let recus = 0;
    const lecteur = reponse.body.getReader();
    for (;;) {
      const { done, value } = await lecteur.read();
      if (done) break;
      morceaux.push(value);
      recus += value.length;
      const moRecus = moDepuisOctets(recus);
      rapporter({
        pourcentage: attendus > 0 ? Math.min(96, Math.round((recus * 100) / attendus)) : 60,
        moRecus,
        moAttendus,
        etape: `Téléchargement : ${texteMo(moRecus)} Mo${attendus > 0 ? ` / ${texteMo(moAttendus)} Mo` : ''}`,
      });
    }
    const octets = new Uint8Array(recus);
    let position = 0;
    for (const m of morceaux) {
      octets.set(m, position);
      position += m.length;
    }
    rapporter({ pourcentage: 98, moRecus: moDepuisOctets(recus), moAttendus, etape: "Contrôle d'intégrité SHA-256 et signature…" });

    const empreinte = await sha256Octets(octets);
    if (empreinte !== sha256Attendu) {
      return {
        ok: false,
        message:
          'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.',
      };
    }
    const enregistrement = await enregistrerFichier(
      nomFichier,
      extension === 'apk' ? 'application/vnd.android.package-archive' : 'application/octet-stream',
      octetsEnBase64(octets),
      true,
    );
    rapporter({ pourcentage: 100, moRecus: moDepuisOctets(recus), moAttendus, etape: 'Mise à jour vérifiée prête.' });
    if (!enregistrement.ok) return { ok: false, message: enregistrement.message, cheminLocal: enregistrement.chemin };
    await journaliser(utilisateur, 'TELECHARGEMENT_MAJ_VERIFIEE', version, empreinte.slice(0, 16));
    return {
      ok: true,
      cheminLocal: enregistrement.chemin,
      message: `Fichier de mise à jour v${version} vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.`,
    };
  } catch {
    return {
      ok: false,
      message: 'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.',
    };
  }
}

/**
 * Installs the update `manifeste` announces. Rejects only when the preventive copy cannot be written
 * (nothing has been downloaded then); every other failure is a result with its French message.
 */
export async function installerMiseAJour({
  manifeste,
  utilisateur = 'proprietaire',
  onProgression,
}: {
  manifeste: ManifesteMaj;
  utilisateur?: string;
  onProgression?: (p: ProgressionMaj) => void;
}): Promise<ResultatInstallationMaj> {
  const rapporter = (p: ProgressionMaj) => onProgression?.(p);
  const verification = await verifierManifeste(manifeste);
  if (!verification.valide) return { ok: false, message: verification.raison || 'Signature du manifeste invalide.' };

  rapporter({ pourcentage: 2, moRecus: 0, moAttendus: 0, etape: 'Sauvegarde locale préventive de vos données…' });
  await sauvegardePreventive(utilisateur);

  const sha256Attendu = empreinteNormalisee(manifeste);
  const extension = manifeste.platform === 'windows' ? 'exe' : 'apk';
  const nomFichier = nomFichierInstalleur(manifeste);
  const version = texteChamp(manifeste.latest_version);

  const plateforme = plateformeCourante();
  if (plateforme === 'windows' || plateforme === 'android') {
    rapporter({ pourcentage: 5, moRecus: 0, moAttendus: 0, etape: 'Téléchargement sécurisé de la mise à jour…' });
    const resultat = await telechargerEtInstallerNatif({
      url: texteChamp(manifeste.download_url),
      nomFichier,
      sha256Attendu,
      onProgression: (p) => rapporter({ ...p, etape: `Téléchargement en cours (${Math.round(p.pourcentage)} %)…` }),
    });
    if (resultat.ok) await journaliser(utilisateur, 'INSTALLATION_MAJ_VERIFIEE', version, sha256Attendu.slice(0, 16));
    return {
      ok: resultat.ok,
      permissionRequise: resultat.permissionRequise,
      cheminLocal: resultat.chemin,
      message: resultat.message,
    };
  }
  return telechargerDansLeNavigateur(manifeste, nomFichier, extension, sha256Attendu, utilisateur, rapporter);
}
