// The unlocked session of the owner's device: the account id kept in session storage (so a reload
// of the window stays unlocked and a new start asks for the PIN), the manual lock and the end of a
// session by automatic locking.

/** Session storage key holding the unlocked account's id; present exactly while the device is unlocked. */
export const CLE_SESSION_UID = 'zorvel-session-uid';

export const RAISON_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
const RAISON_VERROUILLAGE_MANUEL = 'Session verrouillée manuellement.';
const MESSAGE_DECONNEXION_EQUIPE = "Vous avez été déconnecté de l'équipe.";

/** Why an automatic end of session happened. */
export type CauseExpiration = 'inactivite' | 'arriere_plan';

const TEXTES_EXPIRATION: Readonly<Record<CauseExpiration, { proprietaire: string; collaborateur: string }>> = {
  inactivite: {
    proprietaire: "Verrouillage automatique après 15 minutes d'inactivité.",
    collaborateur: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  },
  arriere_plan: {
    proprietaire: 'Verrouillage automatique après 15 minutes en arrière-plan.',
    collaborateur: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
  },
};

/** The lock screen's reason (owner) or the join screen's message (collaborator) for an expiry. */
function texteExpiration(cause: CauseExpiration, modeCollaborateur: boolean): string {
  const textes = TEXTES_EXPIRATION[cause];
  return modeCollaborateur ? textes.collaborateur : textes.proprietaire;
}

function stockageSession(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    // A page whose storage is denied (privacy settings) throws on the mere access.
    return null;
  }
}

export function lireSessionUid(): string | null {
  try {
    return stockageSession()?.getItem(CLE_SESSION_UID) ?? null;
  } catch {
    return null;
  }
}

/** Storage failures are ignored: the session then simply does not survive a reload. */
export function memoriserSessionUid(id: string): void {
  try {
    stockageSession()?.setItem(CLE_SESSION_UID, id);
  } catch {
    /* see above */
  }
}

export function oublierSessionUid(): void {
  try {
    stockageSession()?.removeItem(CLE_SESSION_UID);
  } catch {
    /* see above */
  }
}

/** What the root component lends to the lock actions. */
export interface ContexteSession {
  modeCollaborateur: boolean;
  /** Stores the current theme for the current account (the theme preference's writer). */
  memoriserTheme(): void;
  /** Owner's device: `raisonVerrouillageCourante` := the reason, `sessionVerrouillee` := true. */
  verrouiller(raison: string): void;
  /** Owner's device, manual lock only: both menu drawers closed. */
  fermerMenus(): void;
  /**
   * Collaborator's device: log out of the host (the stored bearer token dropped, the host told,
   * its errors ignored), empty the token, clear the current account and the host's tables, and
   * give the join screen this message.
   */
  deconnecterCollaborateur(message: string): void | Promise<void>;
}

/** The lock button and the drawers' lock entries. */
export async function verrouillerSession(ctx: ContexteSession): Promise<void> {
  ctx.memoriserTheme();
  if (ctx.modeCollaborateur) {
    await ctx.deconnecterCollaborateur(MESSAGE_DECONNEXION_EQUIPE);
    return;
  }
  oublierSessionUid();
  ctx.verrouiller(RAISON_VERROUILLAGE_MANUEL);
  ctx.fermerMenus();
}

/**
 * Automatic end of a session. The owner's account stays current behind the lock screen; a
 * collaborator is logged out. Running it twice has the effect of once.
 */
export async function expirerSession(cause: CauseExpiration, ctx: Omit<ContexteSession, 'fermerMenus' | 'memoriserTheme'>): Promise<void> {
  const texte = texteExpiration(cause, ctx.modeCollaborateur);
  if (ctx.modeCollaborateur) {
    await ctx.deconnecterCollaborateur(texte);
    return;
  }
  oublierSessionUid();
  ctx.verrouiller(texte);
}
