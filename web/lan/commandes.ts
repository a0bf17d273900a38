// The front end's wrappers of the LAN host's commands. Each picks its back-end at the call: the
// desktop bridge, else the mobile plug-in (whose answers carry the JSON text in `json`), else what a
// plain browser can do without a host.
import {
  appelerNatif,
  type ArgumentsCommande,
  type MethodesMobile,
  type NomCommande,
  type NomMethodeMobile,
} from '../commandes-natives';
import { estObjet, texteErreur } from '../valeurs';
import {
  etatWifiInactif,
  lireEtatServeur,
  lireReponseTirage,
  type EtatServeurWifi,
  type ReponseTirage,
} from './types';

export const PORT_WIFI = 47820;

type Lecteur<T> = (valeur: unknown) => T;

const REPONSE_ILLISIBLE = 'Réponse illisible du serveur Wi-Fi local.';

/**
 * One host command through the back-end present now. `lire` turns the parsed answer into the
 * wrapper's value; `brut` keeps the mobile answer as it is (stop, revoke). Rejections become Errors
 * carrying the back-end's own text.
 */
async function appeler<N extends NomCommande, M extends NomMethodeMobile, T>(
  commande: N,
  args: ArgumentsCommande<N> & MethodesMobile[M],
  methodeMobile: M,
  lire: Lecteur<T>,
  repli: () => T,
  options: { brut?: boolean } = {},
): Promise<T> {
  const issue = await appelerNatif(commande, args, { mobile: { methode: methodeMobile, arguments: args } });
  if (issue.voie === 'aucune') return repli();
  if (!issue.ok) {
    if (issue.absente) throw new Error(`Fonction indisponible sur cet appareil : ${methodeMobile}.`);
    if (issue.illisible) throw new Error(REPONSE_ILLISIBLE);
    throw issue.erreur instanceof Error ? issue.erreur : new Error(texteErreur(issue.erreur));
  }
  if (issue.voie === 'mobile' && options.brut) return issue.valeur as T;
  return lire(issue.valeur);
}

const okVrai = () => ({ ok: true as const });

/** Starts the host with the owner's snapshot; in a plain browser, an inactive status on this origin. */
export function demarrerServeurWifi(snapshotJson: string, port = PORT_WIFI): Promise<EtatServeurWifi> {
  return appeler('demarrer_serveur_wifi', { port, snapshotJson }, 'startWifiServer', lireEtatServeur, () => ({
    ...etatWifiInactif,
    url_base: globalThis.location?.origin ?? '',
  }));
}

export function arreterServeurWifi(): Promise<unknown> {
  return appeler('arreter_serveur_wifi', {}, 'stopWifiServer', okVrai, okVrai, { brut: true });
}

/** The host's status without starting it; never rejects. */
export async function lireEtatServeurWifi(): Promise<EtatServeurWifi> {
  try {
    return await appeler('etat_serveur_wifi', {}, 'wifiServerStatus', lireEtatServeur, () => etatWifiInactif);
  } catch {
    return etatWifiInactif;
  }
}

export interface ReponsePublication {
  ok: boolean;
  revision: number;
}

function lirePublication(v: unknown): ReponsePublication {
  if (!estObjet(v)) throw new Error(REPONSE_ILLISIBLE);
  return { ok: v.ok === true, revision: typeof v.revision === 'number' ? v.revision : 0 };
}

export function publierSnapshotWifi(snapshotJson: string): Promise<ReponsePublication> {
  return appeler('maj_snapshot_wifi', { snapshotJson }, 'updateWifiSnapshot', lirePublication, () => ({
    ok: false,
    revision: 0,
  }));
}

export function deciderDemandeWifi(demandeId: string, accepter: boolean): Promise<EtatServeurWifi> {
  return appeler(
    'decider_demande_wifi',
    { demandeId, accepter },
    'decideWifiJoinRequest',
    lireEtatServeur,
    () => etatWifiInactif,
  );
}

/** What discovery answered, as received; `ok` false when nothing (usable) answered. */
export type ReponseDecouverte = { ok: boolean } & Record<string, unknown>;

/** Looks for an owner's host on the network through the native back-end; never rejects. */
export async function decouvrirMaitreWifi(pkg: string, code = ''): Promise<ReponseDecouverte> {
  const echec = { ok: false };
  try {
    return await appeler(
      'decouvrir_maitre_wifi',
      { pkg, code },
      'discoverWifiMaster',
      (v) => (estObjet(v) ? { ...v, ok: v.ok === true } : echec),
      () => echec,
    );
  } catch {
    return echec;
  }
}

/**
 * The host's collaborators' changes, the oldest first, without removing them: they stay on the host
 * until `confirmerMutationsWifi` says they are stored.
 */
export function tirerMutationsWifi(): Promise<ReponseTirage> {
  return appeler('tirer_mutations_wifi', {}, 'pullWifiMutations', lireReponseTirage, () => ({
    mutations: [],
    sessions: [],
    revision: 0,
  }));
}

/** What the host still holds after a confirmation. */
export interface ReponseConfirmation {
  ok: boolean;
  /** Entries still waiting for a confirmation. */
  reste: number;
}

function lireConfirmation(v: unknown): ReponseConfirmation {
  if (!estObjet(v)) throw new Error(REPONSE_ILLISIBLE);
  return { ok: v.ok === true, reste: typeof v.reste === 'number' ? v.reste : 0 };
}

/**
 * Tells the host that the pulled entries numbered up to `jusqua` are stored, and the account and
 * invitation changes of these generations merged: it forgets them then, not before.
 */
export function confirmerMutationsWifi(jusqua: number, comptesGen: number, invitationsGen: number): Promise<ReponseConfirmation> {
  return appeler(
    'confirmer_mutations_wifi',
    { jusqua, comptesGen, invitationsGen },
    'confirmWifiMutations',
    lireConfirmation,
    () => ({ ok: true, reste: 0 }),
  );
}

/**
 * A pull confirmed at once, before anything is stored: the hand-over as it was before the host kept
 * its entries until confirmed. Only for the owner's cycle that keeps what it pulled in local storage
 * before writing it; a cycle that confirms after its transaction commits uses the two above.
 * A host that does not number its entries is not asked to confirm.
 */
export async function tirerEtConfirmerMutationsWifi(): Promise<ReponseTirage> {
  const tirage = await tirerMutationsWifi();
  if (tirage.jusqua !== undefined && (tirage.jusqua > 0 || tirage.comptes_maj || tirage.invitations_maj)) {
    await confirmerMutationsWifi(tirage.jusqua, tirage.comptes_gen ?? 0, tirage.invitations_gen ?? 0);
  }
  return tirage;
}

export function revoquerSessionWifi(token: string): Promise<unknown> {
  return appeler('revoquer_session_wifi', { token }, 'revokeWifiSession', okVrai, okVrai, { brut: true });
}

/**
 * Clears the wait that wrong PINs from other devices put on a collaborator's identifier; answers the
 * host's new status. Without a host there is nothing to clear.
 */
export function debloquerCompteWifi(identifiant: string): Promise<EtatServeurWifi> {
  return appeler('debloquer_compte_wifi', { identifiant }, 'unlockWifiAccount', lireEtatServeur, () => etatWifiInactif);
}
