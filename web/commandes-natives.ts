// The one caller of native commands. The host's commands and the phone plug-in's methods are typed
// here, name by name; the services say which command (and which plug-in method, when the phone
// offers the same thing) and get back which way answered and what it answered, never a rejection.
// What a plain browser does instead stays with each service.
import { obtenirPontBureau, obtenirPontMobile, type PontMobile } from './pont';

/** Every command the host registers for the page: its argument object and its parsed result. */
export interface CommandesHote {
  enregistrer_fichier_local: {
    arguments: { dossierApp: string; nomFichier: string; contenuBase64: string; ouvrirApres: boolean };
    /** The saved file's path. */
    resultat: string | null;
  };
  ouvrir_url_externe: { arguments: { url: string }; resultat: string | null };
  /** `{status, body, error}` as JSON. */
  verifier_manifeste_maj_http: { arguments: { url: string }; resultat: unknown };
  /** `{ok, message, path}` as JSON. */
  telecharger_et_lancer_maj_exe: {
    arguments: { url: string; nomFichier: string; sha256Attendu: string };
    resultat: unknown;
  };
  demarrer_serveur_wifi: { arguments: { port: number; snapshotJson: string }; resultat: unknown };
  arreter_serveur_wifi: { arguments: Record<string, never>; resultat: unknown };
  etat_serveur_wifi: { arguments: Record<string, never>; resultat: unknown };
  maj_snapshot_wifi: { arguments: { snapshotJson: string }; resultat: unknown };
  decider_demande_wifi: { arguments: { demandeId: string; accepter: boolean }; resultat: unknown };
  decouvrir_maitre_wifi: { arguments: { pkg: string; code: string }; resultat: unknown };
  tirer_mutations_wifi: { arguments: Record<string, never>; resultat: unknown };
  confirmer_mutations_wifi: { arguments: { jusqua: number; comptesGen: number; invitationsGen: number }; resultat: unknown };
  revoquer_session_wifi: { arguments: { token: string }; resultat: unknown };
  debloquer_compte_wifi: { arguments: { identifiant: string }; resultat: unknown };
}

export type NomCommande = keyof CommandesHote;
export type ArgumentsCommande<N extends NomCommande> = CommandesHote[N]['arguments'];

/** The phone plug-in's methods: their argument object (their answers are read by the services). */
export interface MethodesMobile {
  saveFile: { filename: string; mimeType: string; base64: string; folder: string; openAfter: boolean };
  shareFile: { filename: string; mimeType: string; base64: string; title: string; folder: string };
  renderPdfPages: { base64: string; maxWidth: number };
  openWhatsApp: { url: string };
  getUpdateManifest: { url: string };
  downloadAndInstallUpdate: { url: string; filename: string; expectedSha256: string };
  installVerifiedApk: { path: string; expectedSha256: string };
  printPdf: { filename: string; base64: string; jobName: string; orientation: string };
  startWifiServer: ArgumentsCommande<'demarrer_serveur_wifi'>;
  stopWifiServer: ArgumentsCommande<'arreter_serveur_wifi'>;
  wifiServerStatus: ArgumentsCommande<'etat_serveur_wifi'>;
  updateWifiSnapshot: ArgumentsCommande<'maj_snapshot_wifi'>;
  decideWifiJoinRequest: ArgumentsCommande<'decider_demande_wifi'>;
  discoverWifiMaster: ArgumentsCommande<'decouvrir_maitre_wifi'>;
  pullWifiMutations: ArgumentsCommande<'tirer_mutations_wifi'>;
  confirmWifiMutations: ArgumentsCommande<'confirmer_mutations_wifi'>;
  revokeWifiSession: ArgumentsCommande<'revoquer_session_wifi'>;
  unlockWifiAccount: ArgumentsCommande<'debloquer_compte_wifi'>;
}

export type NomMethodeMobile = keyof MethodesMobile;

/**
 * How each answer reads. The host answers a text: a path or a URL's echo (`texte`) or JSON (`json`;
 * a null answer reads as JSON null). The plug-in answers an object: used as it is (`objet`) or
 * carrying the JSON text in its `json` field (`champ-json`).
 */
export const commandesHote: { readonly [N in NomCommande]: 'texte' | 'json' } = {
  enregistrer_fichier_local: 'texte',
  ouvrir_url_externe: 'texte',
  verifier_manifeste_maj_http: 'json',
  telecharger_et_lancer_maj_exe: 'json',
  demarrer_serveur_wifi: 'json',
  arreter_serveur_wifi: 'json',
  etat_serveur_wifi: 'json',
  maj_snapshot_wifi: 'json',
  decider_demande_wifi: 'json',
  decouvrir_maitre_wifi: 'json',
  tirer_mutations_wifi: 'json',
  confirmer_mutations_wifi: 'json',
  revoquer_session_wifi: 'json',
  debloquer_compte_wifi: 'json',
};

export const methodesMobile: { readonly [M in NomMethodeMobile]: 'objet' | 'champ-json' } = {
  saveFile: 'objet',
  shareFile: 'objet',
  renderPdfPages: 'objet',
  openWhatsApp: 'objet',
  getUpdateManifest: 'objet',
  downloadAndInstallUpdate: 'objet',
  installVerifiedApk: 'objet',
  printPdf: 'objet',
  startWifiServer: 'champ-json',
  stopWifiServer: 'objet',
  wifiServerStatus: 'champ-json',
  updateWifiSnapshot: 'champ-json',
  decideWifiJoinRequest: 'champ-json',
  discoverWifiMaster: 'champ-json',
  pullWifiMutations: 'champ-json',
  confirmWifiMutations: 'champ-json',
  revokeWifiSession: 'objet',
  unlockWifiAccount: 'champ-json',
};

export type Voie = 'bureau' | 'mobile';

/**
 * What a call came to. `aucune`: neither shell offers it (a plain browser). A failure keeps what
 * the way rejected with (the bridge's plain text, the plug-in's error) and says whether the method
 * was missing from the plug-in or the answer could not be read.
 */
export type IssueNative<R> =
  | { voie: 'aucune' }
  | { voie: 'bureau'; ok: true; valeur: R }
  | { voie: 'mobile'; ok: true; valeur: unknown }
  | { voie: Voie; ok: false; erreur: unknown; absente?: true; illisible?: true };

export type EchecNatif = Extract<IssueNative<unknown>, { ok: false }>;

/** The plug-in's side of a call. */
export interface AppelMobile<M extends NomMethodeMobile> {
  methode: M;
  arguments: MethodesMobile[M];
}

export interface OptionsAppel<M extends NomMethodeMobile> {
  /** The plug-in method that does the same thing on a phone; none when the phone has no such way. */
  mobile?: AppelMobile<M>;
  /**
   * The plug-in first, and only when it has the method; else the desktop bridge. By default the
   * bridge comes first, and a plug-in without the method is a failure (`absente`).
   */
  mobileDabord?: boolean;
  /** Runs just before the call, once the way is known (progress, listeners); a throw fails the call. */
  avant?: (voie: Voie) => unknown;
}

type Methode = (this: unknown, args: unknown) => unknown;

function methodeDe(pont: PontMobile, nom: NomMethodeMobile): Methode | null {
  const methode = pont[nom];
  return typeof methode === 'function' ? (methode as unknown as Methode) : null;
}

class ReponseIllisible {
  constructor(readonly cause: unknown) {}
}

function lireJson(texte: unknown): unknown {
  if (typeof texte !== 'string') throw new ReponseIllisible(new Error('Réponse sans texte JSON.'));
  try {
    return JSON.parse(texte) as unknown;
  } catch (e) {
    throw new ReponseIllisible(e);
  }
}

function lireReponseBureau(nom: NomCommande, texte: string | null): unknown {
  if (commandesHote[nom] === 'texte') return texte;
  return texte === null ? null : lireJson(texte);
}

function lireReponseMobile(nom: NomMethodeMobile, reponse: unknown): unknown {
  if (methodesMobile[nom] === 'objet') return reponse;
  return lireJson(typeof reponse === 'object' && reponse !== null ? (reponse as { json?: unknown }).json : undefined);
}

async function executer<R>(voie: Voie, avant: OptionsAppel<NomMethodeMobile>['avant'], appel: () => Promise<unknown>) {
  try {
    await avant?.(voie);
    return { voie, ok: true as const, valeur: (await appel()) as R };
  } catch (e) {
    if (e instanceof ReponseIllisible) return { voie, ok: false as const, erreur: e.cause, illisible: true as const };
    return { voie, ok: false as const, erreur: e };
  }
}

function appelerPlugin<M extends NomMethodeMobile>(
  pont: PontMobile,
  methode: Methode,
  appel: AppelMobile<M>,
  avant: OptionsAppel<M>['avant'],
): Promise<IssueNative<never>> {
  // Called as a method: the shell's plug-in proxies need their `this`.
  return executer<unknown>('mobile', avant, async () =>
    lireReponseMobile(appel.methode, await methode.call(pont, appel.arguments)),
  ) as Promise<IssueNative<never>>;
}

/** One host command through the shell present now: the desktop bridge, else the phone plug-in. */
export async function appelerNatif<N extends NomCommande, M extends NomMethodeMobile>(
  nom: N,
  args: ArgumentsCommande<N>,
  options: OptionsAppel<M> = {},
): Promise<IssueNative<CommandesHote[N]['resultat']>> {
  const { mobile: appelMobile, mobileDabord = false, avant } = options;
  const pontMobile = appelMobile ? obtenirPontMobile() : null;
  const methode = pontMobile && appelMobile ? methodeDe(pontMobile, appelMobile.methode) : null;
  if (mobileDabord && pontMobile && appelMobile && methode) return appelerPlugin(pontMobile, methode, appelMobile, avant);

  const bureau = obtenirPontBureau();
  if (bureau !== null) {
    return executer<CommandesHote[N]['resultat']>('bureau', avant, async () =>
      lireReponseBureau(nom, await bureau.invoke(nom, args)),
    );
  }
  if (mobileDabord || !pontMobile || !appelMobile) return { voie: 'aucune' };
  if (!methode) return { voie: 'mobile', ok: false, erreur: null, absente: true };
  return appelerPlugin(pontMobile, methode, appelMobile, avant);
}

/**
 * A plug-in method the desktop has no command for: `aucune` outside the phone, a failure marked
 * `absente` when this phone's plug-in lacks it.
 */
export async function appelerMobile<M extends NomMethodeMobile>(
  methode: M,
  args: MethodesMobile[M],
  avant?: OptionsAppel<M>['avant'],
): Promise<IssueNative<never>> {
  const pont = obtenirPontMobile();
  if (!pont) return { voie: 'aucune' };
  const fonction = methodeDe(pont, methode);
  if (!fonction) return { voie: 'mobile', ok: false, erreur: null, absente: true };
  return appelerPlugin(pont, fonction, { methode, arguments: args }, avant);
}

/** Whether the phone plug-in offers `methode` now. */
export function mobileOffre(methode: NomMethodeMobile): boolean {
  const pont = obtenirPontMobile();
  return pont !== null && methodeDe(pont, methode) !== null;
}
