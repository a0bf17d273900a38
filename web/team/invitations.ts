// Team invitations: a six-digit code valid 15 minutes, its join link, the check of a typed code and
// the WhatsApp message; and the identifier a collaborator gets from their name.
import { paysDisponibles } from '../forms/monnaie';
import { octetsAleatoires } from '../store/aleatoire';
import { dureeInvitationMs, type CompteUtilisateur } from './roles';

type StatutInvitation = 'active' | 'reservee' | 'consommee' | 'annulee' | 'expiree';

export interface InvitationEquipe {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  express: boolean;
  statut: StatutInvitation;
}

/** The stored list keeps the newest invitations only. */
export const MAX_INVITATIONS = 30;

/** What the join link needs of the host's status (a part of the host's `EtatServeurWifi`). */
export interface EtatHoteInvitation {
  actif: boolean;
  url_base?: string;
}

/** One 32-bit number from the system's random source, modulo 1,000,000, on six digits. */
export function codeInvitation(): string {
  const o = octetsAleatoires(4);
  const n = ((o[0] << 24) | (o[1] << 16) | (o[2] << 8) | o[3]) >>> 0;
  return String(n % 1_000_000).padStart(6, '0');
}

/** The host's address while it runs and has one, else the page's own origin. */
export function urlBaseInvitation(etat: EtatHoteInvitation | null | undefined, origine: string): string {
  return etat?.actif === true && typeof etat.url_base === 'string' && etat.url_base !== '' ? etat.url_base : origine;
}

export function lienInvitation(base: string, code: string, express: boolean): string {
  return `${base.replace(/\/+$/, '')}/rejoindre-equipe?invite=${code}${express ? '&express=1' : ''}`;
}

/** A new "active" invitation; nothing is stored. */
export function creerInvitation(
  compteId: string,
  identifiant: string,
  nomComplet: string,
  telephone: string,
  base: string,
  express = false,
): InvitationEquipe {
  const maintenant = Date.now();
  const code = codeInvitation();
  const expireMs = maintenant + dureeInvitationMs;
  return {
    code,
    collaborateur_id: compteId,
    identifiant,
    nom_complet: nomComplet,
    telephone_whatsapp: telephone,
    lien_local: lienInvitation(base, code, express),
    cree_le: new Date(maintenant).toISOString(),
    expire_le: new Date(expireMs).toISOString(),
    expire_le_ms: expireMs,
    express,
    statut: 'active',
  };
}

/** Puts a new invitation first and keeps the 30 newest. */
export function ajouterInvitation(liste: readonly InvitationEquipe[], invitation: InvitationEquipe): InvitationEquipe[] {
  return [invitation, ...liste].slice(0, MAX_INVITATIONS);
}

type VerificationInvitation = { valide: true } | { valide: false; raison: string };

const RAISONS_INVITATION = {
  annulee: 'Cette invitation a été annulée.',
  consommee: 'Cette invitation a déjà été utilisée.',
  expiree: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
  incorrect: "Code d'invitation incorrect.",
} as const;

/**
 * The checks of a typed code, in order. "reservee" and "expiree" are not refused as such: the
 * time decides. An expiry that cannot be read (a damaged list) counts as past.
 */
export function verifierInvitation(invitation: InvitationEquipe, code: string, maintenantMs: number): VerificationInvitation {
  if (invitation.statut === 'annulee') return { valide: false, raison: RAISONS_INVITATION.annulee };
  if (invitation.statut === 'consommee') return { valide: false, raison: RAISONS_INVITATION.consommee };
  const expire = Date.parse(invitation.expire_le);
  if (!(maintenantMs <= expire)) return { valide: false, raison: RAISONS_INVITATION.expiree };
  if (invitation.code !== code.trim()) return { valide: false, raison: RAISONS_INVITATION.incorrect };
  return { valide: true };
}

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

/** The ready-made WhatsApp message; it carries the code, not the link. */
export function texteInvitationWhatsApp(
  nomApplication: string,
  invitation: InvitationEquipe,
  nomReseau: string,
  nomProprietaire: string,
): string {
  const expire = new Date(invitation.expire_le);
  const heure = Number.isNaN(expire.getTime()) ? '--:--' : `${deuxChiffres(expire.getHours())}:${deuxChiffres(expire.getMinutes())}`;
  const reseau = nomReseau.trim() === '' ? 'le même Wi-Fi ou le partage de connexion du patron' : nomReseau;
  return [
    "*ZORVEL | Rejoindre l'équipe en 3 gestes*",
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${nomApplication}* est prêt.`,
    '',
    `*1.* Connectez votre appareil à *${reseau}*.`,
    `*2.* Ouvrez *${nomApplication}*, touchez *Rejoindre mon équipe* et tapez le code à 6 chiffres : *${invitation.code}* (valable 15 minutes jusqu'à ${heure}).`,
    `*3.* ${nomProprietaire} appuie sur *Accepter* sur son écran : vos données sont immédiatement synchronisées.`,
  ].join('\n');
}

/**
 * The number the invitation is sent to: none when the field holds no digit or only a country's
 * dialling code (the untouched "+242 " the form starts with), so WhatsApp opens without a
 * recipient instead of being addressed to anyone else.
 */
export function destinataireInvitation(telephone: string | undefined): string {
  const chiffres = String(telephone ?? '').replace(/[^0-9]/g, '');
  if (chiffres === '' || paysDisponibles.some((p) => p.indicatif.replace(/[^0-9]/g, '') === chiffres)) return '';
  return chiffres;
}

const LONGUEUR_BASE_IDENTIFIANT = 20;

/**
 * A free identifier made from a name: accents dropped, lower case, every other run of characters
 * made one "_", at most 20 characters, then "_2", "_3"… while an account already has it.
 */
export function identifiantDepuisNom(nom: string, comptes: readonly Pick<CompteUtilisateur, 'identifiant'>[]): string {
  const base =
    nom
      .normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '')
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '_')
      .replace(/^_+|_+$/g, '')
      .slice(0, LONGUEUR_BASE_IDENTIFIANT) || 'equipier';
  const pris = new Set(comptes.map((c) => String(c.identifiant).toLowerCase()));
  if (!pris.has(base)) return base;
  let n = 2;
  while (pris.has(`${base}_${n}`)) n++;
  return `${base}_${n}`;
}
