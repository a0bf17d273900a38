// The collaborator's side of the connection to the owner's LAN host: finding the host, deciding at
// start-up whether this device is a collaborator's, joining with a code, logging in, renewing a
// session from the reconnection secret, reading the host's data and logging out.
//
// Answers are the host's JSON objects as they come, or small {ok: false, erreur} objects made here
// when the host cannot be reached; an ordinary refusal never throws. Network failures of the four
// requests of the join screen (join, request status, salt, log-in) propagate: the screen shows its
// own texts for them.
import { identiteApplication } from '../identite';
import { aleatoireHex } from '../store/aleatoire';
import { decouvrirMaitreWifi } from './commandes';
import { adresseDecouverteValide } from './decouverte';
import { hacherPlusieurs } from './hachage';
import { libelleAppareil, lireInvitation } from './invitation';
import { continuerSequence } from './file-hors-ligne';
import {
  collaborateurMemorise,
  fenetreDuProprietaire,
  lireAppareil,
  lireReconnexion,
  lireUrlMaitre,
  memoriserJetonWifi,
  memoriserReconnexion,
  memoriserUrlMaitre,
  pageServieParHote,
  signesAdresse,
  urlRouteWifi,
} from './stockage-collaborateur';
import { estObjet } from '../valeurs';
import { texteNonVide, texteOu } from './types';

export const TEXTES_CONNEXION = {
  aucunPoste:
    'Aucun poste patron détecté : connectez-vous au même Wi-Fi ou au partage de connexion du patron puis réessayez.',
  aucuneSession: 'Aucune session enregistrée.',
  revoqueReconnexion: 'Votre session a été révoquée par le patron : demandez-lui une nouvelle invitation si besoin.',
  revoqueSnapshot: 'Votre session a été révoquée par le patron.',
  horsReseauCourt: 'Hors du réseau.',
  horsReseau:
    "Hors du réseau : vos saisies sont gardées sur cet appareil et s'enverront dès le retour sur le Wi-Fi du patron.",
} as const;

/** How long the stored host address may take to answer before the other ways are tried. */
const DELAI_SONDE_ADRESSE_MS = 900;

/** A host answer as received: an object whose keys are the host's. */
export type ReponseHote = Record<string, unknown>;

const EN_TETES_JSON = { Accept: 'application/json' } as const;
const ROUTE_INFO = '/api/wifi/info';

/** The reply's JSON object, or null for anything else (an HTML error page, a list, a cut body). */
export async function corpsJsonOuNul(reponse: Response): Promise<ReponseHote | null> {
  try {
    const v: unknown = await reponse.json();
    return estObjet(v) ? v : null;
  } catch {
    return null;
  }
}

/** The reply's JSON object; anything else reads as {}. */
const corpsJson = async (reponse: Response): Promise<ReponseHote> => (await corpsJsonOuNul(reponse)) ?? {};

const estJson = (r: Response) => (r.headers.get('content-type') ?? '').includes('application/json');

/** Whether a host can be reached now; stores the address discovery finds. */
export async function trouverPostePatron(code = ''): Promise<boolean> {
  if (pageServieParHote()) return true;

  const stockee = lireUrlMaitre();
  if (stockee !== '') {
    const abandon = new AbortController();
    const minuterie = setTimeout(() => abandon.abort(), DELAI_SONDE_ADRESSE_MS);
    try {
      const r = await fetch(stockee + ROUTE_INFO, { headers: EN_TETES_JSON, cache: 'no-store', signal: abandon.signal });
      if (r.ok) return true;
    } catch {
      // Stored address gone (other network, owner's computer off): try the other ways.
    } finally {
      clearTimeout(minuterie);
    }
  }

  try {
    const r = await fetch(ROUTE_INFO, { headers: EN_TETES_JSON, cache: 'no-store' });
    if (r.ok && estJson(r)) return true;
  } catch {
    // This page's own origin is not a host.
  }

  const trouve = adresseDecouverteValide(
    await decouvrirMaitreWifi(identiteApplication.identifiantPaquet, code),
    identiteApplication.identifiantPaquet,
  );
  if (trouve === null) return false;
  memoriserUrlMaitre(trouve);
  return true;
}

/** The answer of `detecterModeSecondaire`. */
export interface DetectionSecondaire {
  estSecondaire: boolean;
  app_nom?: unknown;
  app_version?: unknown;
  structure_nom?: unknown;
  revision?: unknown;
  inviteParam?: string;
}

/** Decides once at start-up whether this device works as a collaborator's. */
export async function detecterModeSecondaire(): Promise<DetectionSecondaire> {
  // The owner's own window asks nothing of the network unless something says it joined a team.
  if (fenetreDuProprietaire()) return { estSecondaire: false };
  const { inviteParam, signeChemin } = signesAdresse();
  const signeMeta = pageServieParHote();
  const signeStocke = collaborateurMemorise();
  if (!signeChemin && !signeMeta && !signeStocke && inviteParam === '') return { estSecondaire: false };

  const parDefaut = { estSecondaire: signeChemin || inviteParam !== '' || signeStocke, inviteParam };
  await trouverPostePatron(inviteParam);
  try {
    const r = await fetch(urlRouteWifi(ROUTE_INFO), { headers: EN_TETES_JSON, cache: 'no-store' });
    if (!r.ok) return parDefaut;
    if (!estJson(r)) return { estSecondaire: signeStocke, inviteParam };
    const info = await corpsJson(r);
    if (info.mode_principal !== true) return parDefaut;
    return {
      estSecondaire: true,
      app_nom: info.app_nom,
      app_version: info.app_version,
      structure_nom: info.structure_nom,
      revision: info.revision,
      inviteParam,
    };
  } catch {
    return parDefaut;
  }
}

/** Presents a code (or a pasted join link) to the host. */
export async function demanderRejoindre(texte: string, deviceLabel: string): Promise<ReponseHote> {
  const { code, baseDetectee } = lireInvitation(texte);
  if (baseDetectee) memoriserUrlMaitre(baseDetectee);
  if (!(await trouverPostePatron(code)) && !baseDetectee) return { ok: false, erreur: TEXTES_CONNEXION.aucunPoste };
  const r = await fetch(urlRouteWifi('/api/wifi/rejoindre'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code, device_label: deviceLabel, appareil: lireAppareil() }),
    cache: 'no-store',
  });
  return corpsJson(r);
}

/** Follows a join request; an acceptance stores the token and the reconnection record. */
export async function lireStatutDemande(demandeId: string): Promise<ReponseHote> {
  const r = await fetch(urlRouteWifi(`/api/wifi/statut-demande?demande_id=${encodeURIComponent(demandeId)}`), {
    headers: EN_TETES_JSON,
    cache: 'no-store',
  });
  const reponse = await corpsJson(r);
  if (reponse.ok === true && reponse.statut === 'acceptee' && texteNonVide(reponse.token) && estObjet(reponse.compte)) {
    memoriserJetonWifi(reponse.token);
    continuerSequence(reponse.seq_appareil);
    if (texteNonVide(reponse.reconnect_secret)) {
      memoriserReconnexion({
        identifiant: typeof reponse.compte.identifiant === 'string' ? reponse.compte.identifiant : '',
        reconnect_secret: reponse.reconnect_secret,
        master_url: lireUrlMaitre(),
      });
    }
  }
  return reponse;
}

export async function lireSelCompte(identifiant: string): Promise<ReponseHote> {
  await trouverPostePatron('');
  const id = encodeURIComponent(identifiant.trim().toLowerCase());
  const r = await fetch(urlRouteWifi(`/api/wifi/salt?identifiant=${id}`), { headers: EN_TETES_JSON, cache: 'no-store' });
  return corpsJson(r);
}

interface ParametresConnexion {
  identifiant: string;
  selHex: string;
  pin: string;
  motDePasse?: string;
  codeInvite?: string;
  /** At a first access: the new PIN (six digits) and password (six characters or more). */
  nouveauPin?: string;
  nouveauMotDePasse?: string;
  deviceLabel: string;
}

/**
 * Logs in with identifier and PIN (and password). The host never sees a PIN or a password: they
 * are hashed here with the account's salt; a first access also sends the new credentials hashed
 * with a new salt. A log-in by PIN stores the token only, no reconnection record.
 */
export async function connecterCollaborateur(p: ParametresConnexion): Promise<ReponseHote> {
  const premierAcces = /^[0-9]{6}$/.test(p.nouveauPin ?? '');
  const nouveauSel = premierAcces ? aleatoireHex(16) : '';
  const [pinHash, mdpHash, nouveauPinHash, nouveauMdpHash] = await hacherPlusieurs([
    { secret: p.pin, selHex: p.selHex },
    p.motDePasse ? { secret: p.motDePasse, selHex: p.selHex } : null,
    premierAcces ? { secret: p.nouveauPin ?? '', selHex: nouveauSel } : null,
    premierAcces && (p.nouveauMotDePasse ?? '').length >= 6 ? { secret: p.nouveauMotDePasse ?? '', selHex: nouveauSel } : null,
  ]);
  const r = await fetch(urlRouteWifi('/api/wifi/login'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      identifiant: p.identifiant.trim().toLowerCase(),
      pin_hash_hex: pinHash,
      mot_de_passe_hash_hex: mdpHash,
      code_invite: p.codeInvite ?? '',
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: nouveauPinHash,
      nouveau_mdp_hash_hex: nouveauMdpHash,
      device_label: p.deviceLabel,
      appareil: lireAppareil(),
    }),
    cache: 'no-store',
  });
  const reponse = await corpsJson(r);
  if (reponse.ok === true && texteNonVide(reponse.token)) {
    memoriserJetonWifi(reponse.token);
    // This device's changes the host applied before (storage restored, or lost and the counter
    // with it): new changes are numbered above them.
    continuerSequence(reponse.seq_appareil);
  }
  return reponse;
}

/** Renews the session from the stored reconnection record, without any PIN. */
export async function reconnecterSilencieusement(): Promise<ReponseHote> {
  const registre = lireReconnexion();
  if (!registre) return { ok: false, erreur: TEXTES_CONNEXION.aucuneSession };
  await trouverPostePatron('');
  let statut: number;
  let reponse: ReponseHote;
  try {
    const r = await fetch(urlRouteWifi('/api/wifi/reconnexion'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({
        identifiant: registre.identifiant,
        reconnect_secret: registre.reconnect_secret,
        device_label: libelleAppareil(),
        appareil: lireAppareil(),
      }),
      cache: 'no-store',
    });
    statut = r.status;
    reponse = await corpsJson(r);
  } catch {
    return { ok: false, erreur: TEXTES_CONNEXION.horsReseauCourt };
  }
  if (statut === 401 || reponse.revoque === true) {
    memoriserJetonWifi(null);
    memoriserReconnexion(null);
    return { ok: false, revoque: true, erreur: texteOu(reponse.erreur, TEXTES_CONNEXION.revoqueReconnexion) };
  }
  if (reponse.ok === true && texteNonVide(reponse.token)) {
    memoriserJetonWifi(reponse.token);
    memoriserReconnexion({ ...registre, master_url: lireUrlMaitre() || registre.master_url });
    continuerSequence(reponse.seq_appareil);
    return reponse;
  }
  return { ok: false, erreur: texteOu(reponse.erreur, TEXTES_CONNEXION.horsReseauCourt) };
}

/**
 * The last snapshot this page read and the host's tag for it. A read sends the tag back, and a host
 * whose data, revision and account for this device are unchanged answers 304 without a body: the
 * page then reuses this reply instead of reading the whole copy again. A host without tags answers
 * in full as before.
 */
let derniereLue: { etiquette: string; corps: ReponseHote } | null = null;

/** Forgets the remembered snapshot (the session ended on this device). */
function oublierSnapshotLu(): void {
  derniereLue = null;
}

/** GET of the snapshot: its status and JSON object (null when not JSON); null when unreachable. */
async function getSnapshot(jeton: string): Promise<{ statut: number; corps: ReponseHote | null } | null> {
  const connue = derniereLue;
  let r: Response;
  try {
    r = await fetch(urlRouteWifi('/api/wifi/snapshot'), {
      headers: { ...EN_TETES_JSON, Authorization: `Bearer ${jeton}`, ...(connue ? { 'If-None-Match': connue.etiquette } : {}) },
      cache: 'no-store',
    });
  } catch {
    return null;
  }
  if (r.status === 304) return { statut: 200, corps: connue?.corps ?? null };
  const corps = await corpsJsonOuNul(r);
  const etiquette = r.headers.get('etag');
  derniereLue = r.ok && corps !== null && corps.ok === true && etiquette ? { etiquette, corps } : null;
  return { statut: r.status, corps };
}

const horsReseau = (): ReponseHote => ({ ok: false, erreur: TEXTES_CONNEXION.horsReseau });
const refusee = (r: { statut: number }) => r.statut === 401 || r.statut === 403;

/**
 * Reads the host's data. A 401 or 403 tries one silent reconnection when a record exists; a
 * session refused for good answers `revoque` true. Offline answers keep the session (no `revoque`).
 */
export async function lireSnapshotMaitre(jeton: string): Promise<ReponseHote> {
  const premier = await getSnapshot(jeton);
  if (premier === null) return horsReseau();
  if (!refusee(premier)) return premier.corps ?? horsReseau();
  const refus = premier.corps ?? {};
  oublierSnapshotLu();

  if (lireReconnexion()) {
    const reconnexion = await reconnecterSilencieusement();
    if (reconnexion.ok === true && texteNonVide(reconnexion.token)) {
      const second = await getSnapshot(reconnexion.token);
      if (second === null || second.corps === null) return horsReseau();
      if (second.statut >= 200 && second.statut < 300) return second.corps;
      // The new token is valid and kept: a refusal now is an ordinary error, not a revocation.
      return { ok: false, erreur: texteOu(second.corps.erreur, TEXTES_CONNEXION.horsReseauCourt) };
    }
    if (reconnexion.revoque === true) {
      return { ok: false, revoque: true, erreur: texteOu(reconnexion.erreur, TEXTES_CONNEXION.revoqueSnapshot) };
    }
  }
  return { ok: false, revoque: true, erreur: texteOu(refus.erreur, TEXTES_CONNEXION.revoqueSnapshot) };
}

/** Forgets the token and ends the session on the host; nothing is reported. */
export async function deconnecterWifi(jeton: string): Promise<void> {
  memoriserJetonWifi(null);
  oublierSnapshotLu();
  try {
    await fetch(urlRouteWifi('/api/wifi/logout'), {
      method: 'POST',
      headers: { Authorization: `Bearer ${jeton}` },
      cache: 'no-store',
    });
  } catch {
    // Offline: the host ends the idle session by itself after five minutes.
  }
}
