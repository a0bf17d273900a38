// The lock screen's rules: which accounts it offers, the unlock check and the PIN status line.
// The check runs on the device alone, against the account's salted PBKDF2 hash.
import { hacherPbkdf2 } from './hachage-pin';
import type { CompteUtilisateur } from './roles';

export const LONGUEUR_PIN = 6;
export const RAISON_PAR_DEFAUT = 'Session verrouillée — Déverrouillage local par PIN';

const ERREURS_DEVERROUILLAGE = {
  identifiantVide: 'Sélectionnez ou saisissez votre identifiant.',
  pinIncomplet: 'Saisissez votre code PIN personnel à 6 chiffres.',
  introuvable: 'Identifiant introuvable sur cet appareil.',
  revoque: 'Ce compte a été révoqué par le Propriétaire.',
  pinIncorrect: 'Code PIN incorrect. Veuillez réessayer.',
} as const;

/** Digits only, at most `max` of them: what PIN fields keep of what is typed or pasted. */
export function chiffresSeulement(texte: string, max = LONGUEUR_PIN): string {
  return texte.replace(/[^0-9]/g, '').slice(0, max);
}

/** Active accounts, the owner first, then by identifier in locale order. */
export function comptesProposes(comptes: readonly CompteUtilisateur[]): CompteUtilisateur[] {
  const rang = (c: CompteUtilisateur) => (c.role === 'proprietaire' ? 0 : 1);
  return comptes
    .filter((c) => c.actif === true)
    .sort((a, b) => rang(a) - rang(b) || String(a.identifiant).localeCompare(String(b.identifiant)));
}

/** The identifier preselected: the first offered account, else the first of the device, else none. */
export function identifiantPreselectionne(comptes: readonly CompteUtilisateur[]): string {
  return comptesProposes(comptes)[0]?.identifiant ?? comptes[0]?.identifiant ?? '';
}

type ResultatDeverrouillage =
  | { ok: true; compte: CompteUtilisateur }
  | { ok: false; erreur: string; pinIncorrect: boolean };

/**
 * The checks that need no hash, in order. An inactive account is refused here, before any hashing,
 * so a withdrawn collaborator's PIN is never even tried.
 */
function controlerAvantHachage(
  comptes: readonly CompteUtilisateur[],
  identifiant: string,
  pin: string,
): { compte: CompteUtilisateur } | { erreur: string } {
  const cherche = identifiant.trim().toLowerCase();
  if (cherche === '') return { erreur: ERREURS_DEVERROUILLAGE.identifiantVide };
  if (!/^[0-9]{6}$/.test(pin)) return { erreur: ERREURS_DEVERROUILLAGE.pinIncomplet };
  const compte = comptes.find((c) => String(c.identifiant).toLowerCase() === cherche);
  if (!compte) return { erreur: ERREURS_DEVERROUILLAGE.introuvable };
  if (compte.actif !== true) return { erreur: ERREURS_DEVERROUILLAGE.revoque };
  return { compte };
}

/**
 * The whole unlock check. There is no attempt limit or delay: each try costs one 600,000-round
 * PBKDF2, and the PIN never leaves the device.
 */
export async function verifierDeverrouillage(
  comptes: readonly CompteUtilisateur[],
  identifiant: string,
  pin: string,
  hacher: (pin: string, selHex: string) => Promise<string> = hacherPbkdf2,
): Promise<ResultatDeverrouillage> {
  const controle = controlerAvantHachage(comptes, identifiant, pin);
  if ('erreur' in controle) return { ok: false, erreur: controle.erreur, pinIncorrect: false };
  const hash = await hacher(pin, controle.compte.sel_hex);
  if (hash !== controle.compte.pin_hash_hex) {
    return { ok: false, erreur: ERREURS_DEVERROUILLAGE.pinIncorrect, pinIncorrect: true };
  }
  return { ok: true, compte: controle.compte };
}

type EtatPin = 'vide' | 'saisie' | 'erreur';

export function etatPin(pin: string, erreurPin: boolean): EtatPin {
  if (erreurPin) return 'erreur';
  return pin === '' ? 'vide' : 'saisie';
}

/** The line under the six dots. */
export function ligneEtatPin(nbChiffres: number, verification: boolean, erreurPin: boolean): string {
  if (verification) return 'Vérification sécurisée…';
  if (erreurPin) return 'Code PIN erroné — saisissez vos 6 chiffres';
  if (nbChiffres === 0) return 'Saisissez vos 6 chiffres';
  if (nbChiffres < LONGUEUR_PIN) return `Saisie en cours : ${nbChiffres} / 6 chiffres`;
  return '6 / 6 chiffres saisis — prêt à déverrouiller';
}
