// Asking the maker's update service whether a newer version exists. Only the updates screen's button
// calls this: nothing in the application contacts the service on its own.
import { texteErreur } from '../documents/fichiers';
import { hoteEditeur, identiteApplication } from '../identite';
import { appelerNatif } from '../commandes-natives';
import { plateformeCourante } from '../pont';
import { comparerVersions, slugApplication } from './versions';
import { texteChamp, verifierManifeste, type ManifesteMaj } from './manifeste';
import { noterVerification } from './rappel';
import { MESSAGE_HORS_LIGNE, PHRASE_DONNEES_SERONT_CONSERVEES } from './textes';

/** The native reply: HTTP status (0 when none was read), body and the transport's error text. */
export interface ReponseManifeste {
  status: number;
  body: string;
  error: string;
}

export interface ResultatVerificationMaj {
  ok: boolean;
  miseAJourDisponible: boolean;
  versionActuelle: string;
  derniereVersion: string;
  manifeste?: ManifesteMaj;
  message: string;
}

export const DELAI_MANIFESTE_MS = 12_000;

function normaliser(reponse: unknown): ReponseManifeste {
  const r = (typeof reponse === 'object' && reponse !== null ? reponse : {}) as Record<string, unknown>;
  return {
    status: typeof r.status === 'number' && Number.isFinite(r.status) ? r.status : 0,
    body: typeof r.body === 'string' ? r.body : '',
    error: typeof r.error === 'string' ? r.error : '',
  };
}

/**
 * Fetches `adresse` through the phone plug-in or the desktop command (which use the system's HTTP
 * client); null when neither shell is present. Never rejects.
 */
export async function lireManifesteNatif(adresse: string): Promise<ReponseManifeste | null> {
  const issue = await appelerNatif(
    'verifier_manifeste_maj_http',
    { url: adresse },
    { mobile: { methode: 'getUpdateManifest', arguments: { url: adresse } }, mobileDabord: true },
  );
  if (issue.voie === 'aucune') return null;
  if (!issue.ok) return { status: 0, body: '', error: texteErreur(issue.erreur) };
  return normaliser(issue.valeur);
}

/** The two manifest addresses, in the order they are tried, each with its query. */
export function adressesManifeste(
  hote: string = hoteEditeur,
  slug: string = slugApplication(identiteApplication.identifiantPaquet),
  version: string = identiteApplication.version,
  plateforme: 'windows' | 'android' = plateformeCourante() === 'windows' ? 'windows' : 'android',
): string[] {
  const requete =
    `app=${encodeURIComponent(slug)}&current=${encodeURIComponent(version)}` +
    `&platform=${encodeURIComponent(plateforme)}`;
  return [
    `https://www.${hote}/wp-json/zorvel/v2/update/manifest`,
    `https://www.${hote}/index.php?rest_route=/zorvel/v2/update/manifest`,
  ].map((base) => `${base}${base.includes('?') ? '&' : '?'}${requete}`);
}

/** GET with a 12-second limit covering the reply and its whole body. */
async function lireParLeNavigateur(adresse: string): Promise<{ status: number; body: string }> {
  const abandon = new AbortController();
  const minuterie = setTimeout(() => abandon.abort(), DELAI_MANIFESTE_MS);
  try {
    const reponse = await fetch(adresse, {
      method: 'GET',
      headers: { Accept: 'application/json' },
      signal: abandon.signal,
    });
    return { status: reponse.status, body: await reponse.text() };
  } finally {
    clearTimeout(minuterie);
  }
}

/** One address: the manifest it answers, or null to try the next one. Errors propagate (next address). */
async function lireManifeste(adresse: string): Promise<ManifesteMaj | null> {
  let status = 0;
  let body = '';
  const natif = await lireManifesteNatif(adresse);
  if (natif && natif.status > 0) ({ status, body } = natif);
  // No shell, or the system's client got no status at all, whatever the reason (not started, no
  // route, a name not found, a certificate or revocation check it refused, its time limit): the web
  // view, with its own certificates and proxy settings, tries the same address.
  if (status === 0) ({ status, body } = await lireParLeNavigateur(adresse));
  if (status < 200 || status >= 300 || body.trim() === '') return null;
  const valeur: unknown = JSON.parse(body);
  // An array, a number or null is no manifest: treated like a reply that does not parse.
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) return null;
  noterVerification();
  return valeur as ManifesteMaj;
}

/** Checks both addresses in turn; every trouble becomes a result, never an exception. */
export async function verifierMisesAJour(): Promise<ResultatVerificationMaj> {
  const actuelle = identiteApplication.version;
  const resultat = (r: Omit<ResultatVerificationMaj, 'versionActuelle'>): ResultatVerificationMaj => ({
    ...r,
    versionActuelle: actuelle,
  });

  for (const adresse of adressesManifeste()) {
    let manifeste: ManifesteMaj | null;
    try {
      manifeste = await lireManifeste(adresse);
    } catch {
      manifeste = null;
    }
    if (manifeste === null) continue;

    const derniere = texteChamp(manifeste.latest_version);
    if (manifeste.ok !== true || derniere === '') {
      const message = texteChamp(manifeste.message);
      return resultat({
        ok: true,
        miseAJourDisponible: false,
        derniereVersion: actuelle,
        message: message !== '' ? message : `Vous utilisez déjà la dernière version certifiée (${actuelle}).`,
      });
    }
    if (comparerVersions(derniere, actuelle) !== 1) {
      return resultat({
        ok: true,
        miseAJourDisponible: false,
        derniereVersion: derniere,
        manifeste,
        message: `Votre application est à jour (version ${actuelle}). Vos données restent 100 % hors ligne.`,
      });
    }
    // The signature library failing to load refuses the update like a failed check would.
    const verification = await verifierManifeste(manifeste).catch(() => ({ valide: false as const, raison: '' }));
    if (verification.valide) {
      return resultat({
        ok: true,
        miseAJourDisponible: true,
        derniereVersion: derniere,
        manifeste,
        message: `Nouvelle version ${derniere} disponible et vérifiée. ${PHRASE_DONNEES_SERONT_CONSERVEES}`,
      });
    }
    // A refused manifest ends the check: the other address would serve the same one.
    return resultat({
      ok: false,
      miseAJourDisponible: false,
      derniereVersion: actuelle,
      message: verification.raison || 'Mise à jour refusée par le contrôle de sécurité.',
    });
  }
  return resultat({ ok: false, miseAJourDisponible: false, derniereVersion: actuelle, message: MESSAGE_HORS_LIGNE });
}
