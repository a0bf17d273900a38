// The Équipe screen's rules: its texts, the connected devices as the screen lists them, the link of a
// shown invitation once sharing starts, and the access report.
import type { DocumentA4, StructureOrganisation } from '../documents/modele';
import type { Orientation } from '../documents/preferences';
import { identiteApplication } from '../identite';
import { lienInvitation, type InvitationEquipe } from './invitations';
import { libelleRole, type CompteUtilisateur } from './roles';

export const MESSAGES_ECRAN_EQUIPE = {
  sansHoteNatif:
    "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.",
  partageArrete: 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
  partageActif:
    "Partage d'équipe Wi-Fi actif. Invitez un collaborateur ci-dessous : il lui suffit de scanner le QR Code ou de taper les 6 chiffres.",
  echecDemarrage: "Impossible de démarrer le partage d'équipe sur cet appareil : ",
  echecArret: "Impossible d'arrêter le partage d'équipe sur cet appareil : ",
  codeCopie: 'Code à 6 chiffres copié dans le presse-papiers.',
  copieImpossible: 'Copie impossible : lisez le code à votre collaborateur.',
  echecAction: 'Opération impossible : ',
  aucunAppareil:
    "Aucun collaborateur connecté pour l'instant. Invitez un membre ci-dessous en saisissant son nom et son rôle.",
} as const;

export const appareilRevoque = (libelle: string) => `Appareil « ${libelle} » déconnecté et révoqué immédiatement.`;

/**
 * A value from the host or the database as plain text. Session fields come from collaborators'
 * devices through the host: a number or an object there must still display, as text, never as markup.
 */
export function texteAffiche(valeur: unknown): string {
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'number' || typeof valeur === 'boolean') return String(valeur);
  return '';
}

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

/** Local hours, minutes and seconds of a time in ms ("14:05:09"); "" when it is not a time. */
export function heureActivite(ms: unknown): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '';
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) return '';
  return `${deuxChiffres(d.getHours())}:${deuxChiffres(d.getMinutes())}:${deuxChiffres(d.getSeconds())}`;
}

interface LigneAppareil {
  token: string;
  collaborateur: string;
  role: string;
  appareil: string;
  activite: string;
  /** The device's name in the journal and the message: identifier " (" device label ")". */
  libelle: string;
}

/** The connected devices of the host's status; a session without a usable token cannot be withdrawn and is left out. */
export function lignesAppareils(sessions: readonly unknown[] | undefined): LigneAppareil[] {
  const lignes: LigneAppareil[] = [];
  for (const s of sessions ?? []) {
    if (typeof s !== 'object' || s === null) continue;
    const session = s as Record<string, unknown>;
    if (typeof session.token !== 'string' || session.token === '' || session.revoquee === true) continue;
    const identifiant = texteAffiche(session.identifiant);
    const appareil = texteAffiche(session.device_label);
    lignes.push({
      token: session.token,
      collaborateur: `${texteAffiche(session.nom_complet)} (${identifiant})`,
      role: libelleRole(texteAffiche(session.role)),
      appareil,
      activite: heureActivite(session.derniere_activite_ms),
      libelle: `${identifiant} (${appareil})`,
    });
  }
  return lignes;
}

/**
 * The shown invitation once sharing starts: its link on the host's address, without the express
 * mark (the host tells express codes apart itself). The stored list keeps the original link.
 */
export function invitationSurHote(invitation: InvitationEquipe, urlBase: string): InvitationEquipe {
  return { ...invitation, lien_local: lienInvitation(urlBase, invitation.code, false) };
}

const ENTETES_RAPPORT_EQUIPE = ['Identifiant', 'Nom complet', 'Rôle', 'Premier accès', 'Statut'];

/** One report row per account, in the accounts table's order. */
export function lignesRapportEquipe(comptes: readonly CompteUtilisateur[]): string[][] {
  return comptes.map((c) => {
    const proprietaire = c.role === 'proprietaire';
    return [
      texteAffiche(c.identifiant),
      texteAffiche(c.nom_complet),
      libelleRole(texteAffiche(c.role)),
      proprietaire ? '—' : c.premier_acces === true ? 'À personnaliser' : 'Personnalisé',
      c.actif === true ? 'Actif' : 'Révoqué',
    ];
  });
}

/** The access report for an orientation. */
export function optionsRapportEquipe(
  comptes: readonly CompteUtilisateur[],
  etat: { actif: boolean; url_base?: string },
  structure: StructureOrganisation,
  orientation: Orientation,
  aujourdhui: string,
): DocumentA4 {
  return {
    titre: "État des accès d'équipe & partage Wi-Fi local",
    sousTitre: etat.actif ? `Serveur Wi-Fi actif : ${etat.url_base ?? ''}` : 'Serveur Wi-Fi local arrêté',
    reference: `EQP-${identiteApplication.prefixeHwid}`,
    dateDocument: aujourdhui,
    structure,
    entetes: [...ENTETES_RAPPORT_EQUIPE],
    lignes: lignesRapportEquipe(comptes),
    alignements: ['left', 'left', 'center', 'center', 'center'],
    signable: true,
    orientation,
  };
}

/** "Equipe-WiFi-vln": the viewer adds the orientation and ".pdf". */
export function nomBaseFichierEquipe(): string {
  return `Equipe-WiFi-${identiteApplication.prefixeHwid.toLowerCase()}`;
}
