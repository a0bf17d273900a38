// EMPLACEMENTS PROVISOIRES — stand-ins, with the names and signatures the other areas give them, for
// modules that have not reached this branch yet (web/lan/). Each goes, and its
// importers take the real module, as soon as that module lands. Nothing here may survive them.
import { obtenirPontBureau } from '../pont';

// ---- web/lan/types.ts ----------------------------------------------------------------------------

export interface DemandeRejoindre {
  id: string;
  nom_complet: string;
  role: string;
  device_label: string;
  [cle: string]: unknown;
}

export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: readonly unknown[];
  demandes: readonly DemandeRejoindre[];
  revision: number;
}

export const etatServeurWifiParDefaut: EtatServeurWifi = Object.freeze({
  actif: false,
  ip: '127.0.0.1',
  port: 47820,
  url_base: '',
  sessions: Object.freeze([]),
  demandes: Object.freeze([]),
  revision: 0,
});

// ---- web/lan/commandes.ts ------------------------------------------------------------------------

/** The host's status without starting it; never rejects. */
export async function lireEtatServeurWifi(): Promise<EtatServeurWifi> {
  try {
    const texte = await obtenirPontBureau()?.invoke('etat_serveur_wifi', {});
    const v: unknown = typeof texte === 'string' ? JSON.parse(texte) : null;
    if (typeof v !== 'object' || v === null) return etatServeurWifiParDefaut;
    const e = v as Record<string, unknown>;
    return {
      ...etatServeurWifiParDefaut,
      actif: e.actif === true,
      demandes: Array.isArray(e.demandes) ? (e.demandes as DemandeRejoindre[]) : [],
      sessions: Array.isArray(e.sessions) ? e.sessions : [],
    };
  } catch {
    return etatServeurWifiParDefaut;
  }
}

// ---- web/lan/connexion-collaborateur.ts, web/lan/stockage-collaborateur.ts -------------------------
// Owner-only until the collaborator's connection lands: no device is ever detected as a collaborator's.

export type ReponseHote = Record<string, unknown>;

export interface DetectionSecondaire {
  estSecondaire: boolean;
  structure_nom?: unknown;
  inviteParam?: string;
}

export async function detecterModeSecondaire(): Promise<DetectionSecondaire> {
  return { estSecondaire: false };
}
export const lireJetonWifi = (): string => '';
export const memoriserJetonWifi = (_jeton: string | null | undefined): void => undefined;
export const lireReconnexion = (): unknown => null;
export async function reconnecterSilencieusement(): Promise<ReponseHote> {
  return { ok: false };
}
export async function lireSnapshotMaitre(_jeton: string): Promise<ReponseHote> {
  return { ok: false };
}
export const memoriserModeSecondaire = (_actif: boolean): void => undefined;
export async function deconnecterWifi(_jeton: string): Promise<void> {}
export const pageServieParHote = (): boolean => false;

