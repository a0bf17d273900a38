// What the owner's front end and the LAN host exchange through the host commands. The host is our
// own program, but what it hands back holds collaborators' input: every reader below checks types
// rather than trusting the shape.
import { estObjet } from '../valeurs';
import { etatWifiInactif } from './etat-wifi-inactif';

/** A collaborator's live session as the host lists it (tokens included: only the owner sees them). */
export interface SessionWifi {
  token: string;
  compte_id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  cree_le_ms: number;
  derniere_activite_ms: number;
  expire_le_ms: number;
  revoquee: boolean;
  /** The device's identifier when its page gave one: the host lists one session per device. */
  appareil?: string;
}

/** A device waiting for the owner's approval to join with an express code. */
export interface DemandeRejoindre {
  id: string;
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  statut: string;
  cree_le_ms: number;
}

/** The host's status, as `demarrer_serveur_wifi`, `etat_serveur_wifi` and `decider_demande_wifi` give it. */
export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: readonly SessionWifi[];
  demandes: readonly DemandeRejoindre[];
  revision: number;
  /**
   * The host's French warning for the owner, as it gives it: its state file was damaged and set
   * aside at this start. Absent when there is nothing to say.
   */
  avertissement?: string;
  /** Identifiers that wrong PINs from other devices left waiting; absent when none. */
  comptes_bloques?: readonly CompteBloqueWifi[];
}

/** An identifier past its ceiling of failed log-ins, as the host reports it. */
export interface CompteBloqueWifi {
  identifiant: string;
  /** When every device may try it again (ms since 1970). */
  jusqua_ms: number;
  /** Healthy devices wait too: their few tries are spent. */
  partout: boolean;
}

/** One collaborator's write as the host logged it; anything may be missing or of another type. */
export type EntreeTirage = Readonly<Record<string, unknown>>;

/** The answer of `tirer_mutations_wifi`, keys as received (a missing key means "not sent"). */
export interface ReponseTirage {
  mutations?: readonly EntreeTirage[];
  comptes_maj?: readonly unknown[] | null;
  invitations_maj?: readonly unknown[] | null;
  sessions?: readonly SessionWifi[];
  demandes?: readonly DemandeRejoindre[];
  revision?: number;
  /** The `numero` of the last entry handed over (0 when none). */
  jusqua?: number;
  /** More entries wait after these. */
  encore?: boolean;
  /** Generations of the account and invitation changes handed over, to confirm them with. */
  comptes_gen?: number;
  invitations_gen?: number;
}

export { etatServeurWifiParDefaut, etatWifiInactif } from './etat-wifi-inactif';

export const texteNonVide = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** A host's text when it sent a non-empty one, else the device's own. */
export const texteOu = (v: unknown, defaut: string): string => (texteNonVide(v) ? v : defaut);

const texte = (v: unknown, defaut = ''): string => (typeof v === 'string' ? v : defaut);
const nombre = (v: unknown, defaut = 0): number => (typeof v === 'number' && Number.isFinite(v) ? v : defaut);

/** A whole number the host counts with (0 included). */
export const entierPositif = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v >= 0;

/** Objects of a list, as they came; anything else in it is dropped. */
function objets<T>(v: unknown): T[] {
  return Array.isArray(v) ? (v.filter(estObjet) as unknown as T[]) : [];
}

/** A host status read from its JSON value; a field of the wrong type takes the inactive value. */
export function lireEtatServeur(v: unknown): EtatServeurWifi {
  if (!estObjet(v)) throw new Error('Réponse illisible du serveur Wi-Fi local.');
  return {
    actif: v.actif === true,
    ip: texte(v.ip, etatWifiInactif.ip),
    port: nombre(v.port, etatWifiInactif.port),
    url_base: texte(v.url_base),
    sessions: objets<SessionWifi>(v.sessions),
    demandes: objets<DemandeRejoindre>(v.demandes),
    revision: nombre(v.revision),
    ...(texteNonVide(v.avertissement) ? { avertissement: v.avertissement } : {}),
    ...(Array.isArray(v.comptes_bloques) ? { comptes_bloques: lireComptesBloques(v.comptes_bloques) } : {}),
  };
}

function lireComptesBloques(liste: readonly unknown[]): CompteBloqueWifi[] {
  return liste.flatMap((c) =>
    estObjet(c) && texteNonVide(c.identifiant) && typeof c.jusqua_ms === 'number' && Number.isFinite(c.jusqua_ms)
      ? [{ identifiant: c.identifiant, jusqua_ms: c.jusqua_ms, partout: c.partout === true }]
      : [],
  );
}

/** A pull's answer; keys absent or of another type are left out, so "not sent" stays visible. */
export function lireReponseTirage(v: unknown): ReponseTirage {
  if (!estObjet(v)) throw new Error('Réponse illisible du serveur Wi-Fi local.');
  const r: ReponseTirage = {};
  if (Array.isArray(v.mutations)) r.mutations = objets<EntreeTirage>(v.mutations);
  if (Array.isArray(v.comptes_maj)) r.comptes_maj = v.comptes_maj;
  if (Array.isArray(v.invitations_maj)) r.invitations_maj = v.invitations_maj;
  if (Array.isArray(v.sessions)) r.sessions = objets<SessionWifi>(v.sessions);
  if (Array.isArray(v.demandes)) r.demandes = objets<DemandeRejoindre>(v.demandes);
  if (typeof v.revision === 'number' && Number.isFinite(v.revision)) r.revision = v.revision;
  if (entierPositif(v.jusqua)) r.jusqua = v.jusqua;
  if (typeof v.encore === 'boolean') r.encore = v.encore;
  if (entierPositif(v.comptes_gen)) r.comptes_gen = v.comptes_gen;
  if (entierPositif(v.invitations_gen)) r.invitations_gen = v.invitations_gen;
  return r;
}

/**
 * The status after a pull: address, port and running flag stay; sessions, requests and revision
 * come from the pull, each only when it sent one (a pull without `demandes` keeps the banner).
 */
export function etatApresTirage(etat: EtatServeurWifi, tirage: ReponseTirage): EtatServeurWifi {
  return {
    ...etat,
    ...(tirage.sessions !== undefined ? { sessions: tirage.sessions } : {}),
    ...(tirage.demandes !== undefined ? { demandes: tirage.demandes } : {}),
    ...(tirage.revision !== undefined ? { revision: tirage.revision } : {}),
  };
}
