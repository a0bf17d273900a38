// What a collaborator's device keeps between visits: the host's address, the collaborator flag and
// the reconnection record in local storage; the session token in session storage, so that closing
// the tab ends it.
import { estShellNatif } from '../pont';
import { aleatoireHex } from '../store/hasard';
import { ecrireStockage, lireStockage } from './stockage';
import { estObjet } from '../valeurs';

export const CLE_URL_MAITRE = 'zorvel-wifi-master-url';
export const CLE_MODE_SECONDAIRE = 'zorvel-wifi-mode-secondaire';
export const CLE_RECONNEXION = 'zorvel-wifi-reconnect-v2';
export const CLE_JETON = 'zorvel-wifi-secondary-token';
export const CLE_APPAREIL = 'zorvel-wifi-appareil';
/** The account a session last showed, without secrets: the frame shows it while the host is away. */
export const CLE_COMPTE = 'zorvel-wifi-compte';

/** Lets a device renew its session without a PIN once the owner approved it. */
interface RegistreReconnexion {
  identifiant: string;
  reconnect_secret: string;
  /** The host's base address, or "". */
  master_url: string;
}

const sansBarreFinale = (t: string) => t.replace(/\/+$/, '');

export function lireUrlMaitre(): string {
  return sansBarreFinale(lireStockage('local', CLE_URL_MAITRE) ?? '');
}

export function memoriserUrlMaitre(adresse: string | null | undefined): void {
  const t = typeof adresse === 'string' ? sansBarreFinale(adresse.trim()) : '';
  ecrireStockage('local', CLE_URL_MAITRE, t === '' ? null : t);
}

/** On: the device is a collaborator's. Off: it forgets the flag, the reconnection record and the host. */
export function memoriserModeSecondaire(actif: boolean): void {
  if (actif) {
    ecrireStockage('local', CLE_MODE_SECONDAIRE, '1');
    return;
  }
  ecrireStockage('local', CLE_MODE_SECONDAIRE, null);
  ecrireStockage('local', CLE_RECONNEXION, null);
  ecrireStockage('local', CLE_URL_MAITRE, null);
  ecrireStockage('local', CLE_COMPTE, null);
}

const MOTIF_APPAREIL = /^[0-9a-f]{32}$/;

/**
 * This device's identity for the host (32 lower-case hexadecimal digits), drawn once per browser
 * profile or desktop data folder. The host binds it to each session the device opens and recognises
 * a resent change by it and the change's sequence number.
 */
export function lireAppareil(): string {
  const stocke = lireStockage('local', CLE_APPAREIL);
  if (stocke !== null && MOTIF_APPAREIL.test(stocke)) return stocke;
  const nouveau = aleatoireHex(16);
  ecrireStockage('local', CLE_APPAREIL, nouveau);
  return nouveau;
}

/** The account a session last showed (as the host sent it, without secrets), or null. */
export function lireCompteMemorise(): Record<string, unknown> | null {
  const texte = lireStockage('local', CLE_COMPTE);
  if (texte === null) return null;
  try {
    const v: unknown = JSON.parse(texte);
    return estObjet(v) ? v : null;
  } catch {
    return null;
  }
}

/** Keeps the account a session shows, or forgets it (a refused session). */
export function memoriserCompte(compte: Record<string, unknown> | null): void {
  ecrireStockage('local', CLE_COMPTE, compte === null ? null : JSON.stringify(compte));
}

/** A session this device holds and has not seen refused: its token, or a reconnection record. */
export const sessionMemorisee = (): boolean => lireJetonWifi() !== '' || lireReconnexion() !== null;

export function modeSecondaireMemorise(): boolean {
  return lireStockage('local', CLE_MODE_SECONDAIRE) === '1';
}

/** The stored record; it counts only with a non-empty identifier and secret. */
export function lireReconnexion(): RegistreReconnexion | null {
  const texte = lireStockage('local', CLE_RECONNEXION);
  if (texte === null) return null;
  try {
    const v: unknown = JSON.parse(texte);
    if (!estObjet(v)) return null;
    const { identifiant, reconnect_secret, master_url } = v;
    if (typeof identifiant !== 'string' || identifiant === '') return null;
    if (typeof reconnect_secret !== 'string' || reconnect_secret === '') return null;
    return { identifiant, reconnect_secret, master_url: typeof master_url === 'string' ? master_url : '' };
  } catch {
    return null;
  }
}

/** Stores a record (and with it the flag and its host address), or removes the record only. */
export function memoriserReconnexion(registre: RegistreReconnexion | null): void {
  if (registre === null) {
    ecrireStockage('local', CLE_RECONNEXION, null);
    return;
  }
  ecrireStockage('local', CLE_RECONNEXION, JSON.stringify(registre));
  ecrireStockage('local', CLE_MODE_SECONDAIRE, '1');
  if (registre.master_url !== '') memoriserUrlMaitre(registre.master_url);
}

export function lireJetonWifi(): string {
  return lireStockage('session', CLE_JETON) ?? '';
}

export function memoriserJetonWifi(jeton: string | null | undefined): void {
  ecrireStockage('session', CLE_JETON, jeton ? jeton : null);
}

/** The page was served by the owner's host (which marks it with this meta tag). */
export function pageServieParHote(): boolean {
  try {
    return globalThis.document?.querySelector('meta[name="zorvel-wifi-host"]') != null;
  } catch {
    return false;
  }
}

/** What the page's address says about joining a team: an invitation code, or the join path. */
export function signesAdresse(): { inviteParam: string; signeChemin: boolean } {
  const adresse = new URL(globalThis.location.href);
  return {
    inviteParam: (adresse.searchParams.get('invite') ?? '').trim(),
    signeChemin: adresse.pathname.includes('/rejoindre-equipe'),
  };
}

/** This device kept a collaborator's flag or reconnection record. */
export const collaborateurMemorise = (): boolean => modeSecondaireMemorise() || lireReconnexion() !== null;

/**
 * The owner's own window, with nothing saying this device joined a team: it is the owner's device,
 * known at once, without asking the network or loading a collaborator's code.
 */
export function fenetreDuProprietaire(): boolean {
  if (!estShellNatif()) return false;
  const { inviteParam, signeChemin } = signesAdresse();
  return !signeChemin && inviteParam === '' && !collaborateurMemorise();
}

/** A host route's address: same origin on a page the host served, else at the stored host address. */
export function urlRouteWifi(chemin: string): string {
  if (pageServieParHote()) return chemin;
  const base = lireUrlMaitre();
  return base === '' ? chemin : base + chemin;
}
