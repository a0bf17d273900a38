// Roles, the rights each one opens and the time constants of accounts and locking. Credential
// hashing is in hachage-pin.ts: start-up reads rights, and the hashing code loads with the screens
// that check a PIN.
export { aleatoireHex } from '../store/hasard';
export { hexVersOctets, octetsVersHex } from '../store/octets';

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

export interface DroitsRole {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

/** One row of the `comptes` table. PINs and passwords are kept only as salted PBKDF2 hashes. */
export interface CompteUtilisateur {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  cree_le: string;
  telephone_whatsapp?: string;
  premier_acces?: boolean;
  express_wifi?: boolean;
  reconnect_secret?: string;
}

/** PBKDF2 iterations of PIN and password hashes and of the backup key. */
export const iterationsPbkdf2 = 600_000;
/** Idle or background time after which the owner's device locks. */
export const delaiVerrouillageMs = 900_000;
/** Life of a team invitation. */
export const dureeInvitationMs = 900_000;
/** Idle or background time after which a collaborator's device ends its session. */
export const delaiSessionWifiMs = 300_000;

/** The roles a collaborator may be given, in the order they are offered. */
export const rolesCollaborateur: readonly Role[] = ['gestionnaire', 'operateur', 'lecteur'];

const AUCUN_DROIT: DroitsRole = {
  peutEcrire: false,
  peutSupprimer: false,
  peutGererEquipe: false,
  peutGererParametres: false,
  peutVoirAudit: false,
};

const DROITS: Readonly<Record<string, DroitsRole>> = {
  proprietaire: {
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: true,
    peutGererParametres: true,
    peutVoirAudit: true,
  },
  gestionnaire: {
    peutEcrire: true,
    peutSupprimer: true,
    peutGererEquipe: false,
    peutGererParametres: false,
    peutVoirAudit: true,
  },
  operateur: { ...AUCUN_DROIT, peutEcrire: true },
};

/** The rights of a role; an unknown role, "lecteur" or no account at all gets none. */
export function droitsDuRole(role?: string | null): DroitsRole {
  // Own-property lookup only: a role text such as "constructor" must not reach Object.prototype.
  const droits = role && Object.prototype.hasOwnProperty.call(DROITS, role) ? DROITS[role] : AUCUN_DROIT;
  return { ...droits };
}

export function libelleRole(role: string): string {
  switch (role) {
    case 'proprietaire':
      return 'Propriétaire';
    case 'gestionnaire':
      return 'Gestionnaire';
    case 'operateur':
      return 'Opérateur';
    default:
      return 'Lecteur';
  }
}

/** A PIN is exactly six ASCII digits. */
export function pinValide(pin: string): boolean {
  return /^[0-9]{6}$/.test(pin);
}

/** A collaborator's password has at least 6 characters, counted as UTF-16 code units. */
export function motDePasseValide(motDePasse: string): boolean {
  return motDePasse.length >= 6;
}

/** True when a time is given and at least `delaiVerrouillageMs` has passed since it. */
export function inactiviteDepassee(depuisMs: number | null | undefined, maintenantMs: number): boolean {
  if (depuisMs === null || depuisMs === undefined) return false;
  return maintenantMs - depuisMs >= delaiVerrouillageMs;
}
