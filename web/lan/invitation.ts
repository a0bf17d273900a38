// Reading what a collaborator types or pastes to join (a six-digit code, or the owner's join link),
// and the name a device gives itself to the owner's host.

export interface InvitationLue {
  /** The digits found: six for a usable code, fewer when the text holds fewer. */
  code: string;
  /** The host's base address when the text is a join link, without trailing "/". */
  baseDetectee?: string;
}

// "invite=" right after "?" or "&", then exactly six digits ending at a word boundary.
const PARAMETRE_INVITE = /[?&]invite=(\d{6})\b/i;
const DEBUT_ADRESSE = /^(https?:\/\/[^/\s?#]*)/i;

export function lireInvitation(texte: string): InvitationLue {
  const t = texte.trim();
  const lien = PARAMETRE_INVITE.exec(t);
  if (lien) {
    const base = DEBUT_ADRESSE.exec(t)?.[1].replace(/\/+$/, '');
    return base ? { code: lien[1], baseDetectee: base } : { code: lien[1] };
  }
  return { code: t.replace(/[^0-9]/g, '').slice(0, 6) };
}

/** The device's name as the owner's screen shows it, from the browser's user-agent text. */
export function libelleAppareil(agent: string = globalThis.navigator?.userAgent ?? ''): string {
  if (/android/i.test(agent)) return 'Téléphone Android';
  if (/iphone|ipad|ios/i.test(agent)) return 'iPhone / iPad';
  if (/windows/i.test(agent)) return 'Ordinateur Windows';
  if (/mac/i.test(agent)) return 'Ordinateur Mac';
  return 'Appareil collaborateur';
}
