// A collaborator's device scripted from Node: requests to the LAN host on 127.0.0.1:47820 and PBKDF2
// hashes made as the page makes them.
import { pbkdf2Sync } from 'node:crypto';

export const HOTE = 'http://127.0.0.1:47820';
export const SEL = '00112233445566778899aabbccddeeff';

const empreintes = new Map<string, string>();
/** PBKDF2-HMAC-SHA-256, 600,000 iterations, 32 bytes, hexadecimal; each hash is made once. */
export function hacher(secret: string, sel = SEL): string {
  const cle = `${sel}:${secret}`;
  let h = empreintes.get(cle);
  if (h === undefined) {
    h = pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
    empreintes.set(cle, h);
  }
  return h;
}

export interface Reponse {
  statut: number;
  corps: Record<string, unknown>;
}

export async function requete(
  methode: 'GET' | 'POST',
  chemin: string,
  options: { corps?: unknown; jeton?: string } = {},
): Promise<Reponse> {
  const entetes: Record<string, string> = { 'Content-Type': 'application/json' };
  if (options.jeton) entetes.Authorization = `Bearer ${options.jeton}`;
  const r = await fetch(`${HOTE}${chemin}`, {
    method: methode,
    headers: entetes,
    body: options.corps === undefined ? undefined : JSON.stringify(options.corps),
  });
  return { statut: r.status, corps: (await r.json()) as Record<string, unknown> };
}

/** Logs an account in with its PIN (and password) and answers the session token. */
export async function connecter(identifiant: string, pin: string, motDePasse?: string): Promise<string> {
  const r = await requete('POST', '/api/wifi/login', {
    corps: {
      identifiant,
      pin_hash_hex: hacher(pin),
      mot_de_passe_hash_hex: motDePasse ? hacher(motDePasse) : '',
      device_label: 'Script Node',
    },
  });
  if (r.statut !== 200 || typeof r.corps.token !== 'string') throw new Error(`connexion de ${identifiant} : ${JSON.stringify(r)}`);
  return r.corps.token;
}

/** Credentials as a device sends them: the initial ones hashed with the host's salt, the chosen ones with a new salt. */
export interface PremierAcces {
  identifiant: string;
  code: string;
  /** The host's salt, and the PIN and password the owner set. */
  sel: string;
  pin: string;
  motDePasse: string;
  /** The new salt, PIN and password the collaborator chooses. */
  nouveauSel: string;
  nouveauPin: string;
  nouveauMotDePasse: string;
  appareil: string;
  /** The identifier the device drew once (32 lower-case hexadecimal digits), when it gives one. */
  idAppareil?: string;
}

/** A first log-in that replaces the owner's initial PIN and password. */
export function premierAcces(a: PremierAcces): Promise<Reponse> {
  return requete('POST', '/api/wifi/login', {
    corps: {
      identifiant: a.identifiant,
      pin_hash_hex: hacher(a.pin, a.sel),
      mot_de_passe_hash_hex: hacher(a.motDePasse, a.sel),
      code_invite: a.code,
      nouveau_sel_hex: a.nouveauSel,
      nouveau_pin_hash_hex: hacher(a.nouveauPin, a.nouveauSel),
      nouveau_mdp_hash_hex: hacher(a.nouveauMotDePasse, a.nouveauSel),
      device_label: a.appareil,
      ...(a.idAppareil ? { appareil: a.idAppareil } : {}),
    },
  });
}
