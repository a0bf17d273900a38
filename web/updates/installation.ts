// Installing a verified update: the manifest is checked again, every business record is copied into
// the database before anything is downloaded, then the installer comes through the desktop command,
// the phone's plug-in, or, in a plain browser, is downloaded here, checked against its SHA-256 and
// handed to the user as a saved file.
import { enregistrerFichier, texteErreur } from '../documents/fichiers';
import { identiteApplication } from '../identite';
import { octetsEnBase64 } from '../base64';
import { appelerMobile, appelerNatif } from '../commandes-natives';
import { obtenirPontMobile, plateformeCourante } from '../pont';
import { journaliser, sauvegardePreventive, sha256Hex } from '../store';
import { empreinteNormalisee, tailleOctets, texteChamp, verifierManifeste, type ManifesteMaj } from './manifeste';
import { moDepuisOctets, texteMo, type ProgressionMaj } from './presentation';
import { PHRASE_DONNEES_LOCALES_CONSERVEES } from './textes';
import { slugApplication } from './versions';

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

function champ(reponse: unknown, cle: string): unknown {
  return typeof reponse === 'object' && reponse !== null ? (reponse as Record<string, unknown>)[cle] : undefined;
}

function texteOuVide(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

function echecNatif(message: string): ResultatInstallationNative {
  return { ok: false, lancee: false, permissionRequise: false, message };
}

/** The phone plug-in's answer: it downloaded and checked the package, and perhaps opened it. */
function resultatTelephone(reponse: unknown): ResultatInstallationNative {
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
}

/** The desktop command's answer: the installer was downloaded, checked and launched. */
function resultatBureau(resultat: unknown): ResultatInstallationNative {
  const ok = champ(resultat, 'ok') === true;
  const message = texteOuVide(champ(resultat, 'message'));
  return {
    ok,
    lancee: ok,
    permissionRequise: false,
    chemin: texteOuVide(champ(resultat, 'path')) || undefined,
    message: message !== '' ? message : `Installeur Windows vérifié et lancé. ${PHRASE_DONNEES_LOCALES_CONSERVEES}`,
  };
}

/**
 * The native ways: the phone's plug-in first (with its progress events; the listener goes in every
 * case), else the desktop command (download, check, launch).
 */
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
  let ecouteur: unknown;
  const ecouterLeTelephone = async () => {
    const pont = obtenirPontMobile();
    const ajouter = pont?.addListener;
    if (!onProgression || typeof ajouter !== 'function') return;
    ecouteur = await (ajouter as (...a: unknown[]) => unknown).call(pont, 'updateProgress', (evenement: unknown) => {
      const pct = Number(champ(evenement, 'pct'));
      onProgression({
        pourcentage: Number.isFinite(pct) ? Math.min(100, Math.max(0, pct)) : 0,
        moRecus: moDepuisOctets(Number(champ(evenement, 'receivedBytes')) || 0),
        moAttendus: moDepuisOctets(Number(champ(evenement, 'totalBytes')) || 0),
      });
    });
  };
  try {
    const issue = await appelerNatif(
      'telecharger_et_lancer_maj_exe',
      { url, nomFichier, sha256Attendu },
      {
        mobile: {
          methode: 'downloadAndInstallUpdate',
          arguments: { url, filename: nomFichier, expectedSha256: sha256Attendu },
        },
        mobileDabord: true,
        avant: (voie) =>
          voie === 'mobile' ? ecouterLeTelephone() : onProgression?.({ pourcentage: 20, moRecus: 0, moAttendus: 0 }),
      },
    );
    if (issue.voie === 'aucune') return echecNatif('Support natif indisponible.');
    if (issue.voie === 'mobile') {
      if (!issue.ok) return echecNatif(`Échec du téléchargement de la mise à jour : ${texteErreur(issue.erreur)}`);
      return resultatTelephone(issue.valeur);
    }
    try {
      // The download is over once the command answers, even with an answer that does not read.
      if (issue.ok || issue.illisible) onProgression?.({ pourcentage: 100, moRecus: 0, moAttendus: 0 });
      if (!issue.ok) throw issue.erreur;
      return resultatBureau(issue.valeur);
    } catch (e) {
      return echecNatif(`Échec de la mise à jour Windows : ${texteErreur(e)}`);
    }
  } finally {
    try {
      const retrait = champ(ecouteur, 'remove');
      if (typeof retrait === 'function') await (retrait as () => unknown).call(ecouteur);
    } catch {
      // The download is over either way; a listener that cannot be removed changes nothing.
    }
  }
}

/** Opens a package the plug-in downloaded and verified earlier (after the user allowed the source). */
export async function installerApkVerifie(
  chemin: string,
  sha256Attendu: string,
): Promise<{ ok: boolean; permissionRequise: boolean; message: string }> {
  const issue = await appelerMobile('installVerifiedApk', { path: chemin, expectedSha256: sha256Attendu });
  if (issue.voie !== 'mobile' || (!issue.ok && issue.absente)) {
    return { ok: false, permissionRequise: false, message: 'Installation directe Android indisponible.' };
  }
  if (!issue.ok) return { ok: false, permissionRequise: false, message: texteErreur(issue.erreur) };
  const message = texteOuVide(champ(issue.valeur, 'message'));
  return {
    ok: champ(issue.valeur, 'ok') === true,
    permissionRequise: champ(issue.valeur, 'permissionRequired') === true,
    message: message !== '' ? message : "Fenêtre d'installation Android ouverte.",
  };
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
