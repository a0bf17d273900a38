// The four team actions of the owner's device: invite a collaborator, renew an invitation,
// withdraw or reactivate a collaborator, and validate a code read out by a collaborator. Accounts
// and invitations are stored first; screens, the host and the message follow.
import { partagerWhatsApp } from '../documents/fichiers';
import { identiteApplication } from '../identite';
import { estShellNatif } from '../pont';
import { isoMaintenant, journaliser, octetsAleatoires, utilisateurActeur, uuidV4 } from '../store';
import { ajouterCompteSauf, ecrireCompte, lireComptesStockes, lireCompteStocke } from '../store/comptes';
import { lireInvitationsStockees, modifierInvitationsStockees } from '../store/lecteurs-lan';
import {
  analyserFormulaireCollaborateur,
  identifiantPris,
  MESSAGES_EQUIPE,
  messageBascule,
  messageCodeValide,
  messageCollaborateurCree,
  messageInvitationRenouvelee,
  type FormulaireCollaborateur,
} from './formulaire-collaborateur';
import {
  ajouterInvitation,
  creerInvitation,
  destinataireInvitation,
  texteInvitationWhatsApp,
  urlBaseInvitation,
  verifierInvitation,
  type EtatHoteInvitation,
  type InvitationEquipe,
} from './invitations';
import { hacherPbkdf2 } from './hachage-pin';
import { aleatoireHex, type CompteUtilisateur } from './roles';

/** What the team actions read of the host's status (a part of the host's `EtatServeurWifi`). */
export interface EtatHoteEquipe extends EtatHoteInvitation {
  sessions?: readonly { token?: unknown; compte_id?: unknown }[];
}

/** The owner's control of the host, as the LAN client gives it. */
export interface ControleHoteEquipe<E extends EtatHoteEquipe = EtatHoteEquipe> {
  /** A fresh snapshot, then the host started on port 47820; resolves with its new status. */
  demarrer(): Promise<E>;
  /** A fresh snapshot pushed to the running host. */
  publierSnapshot(): Promise<unknown>;
  /** One collaboration cycle (pull, apply, push); when one is already running, waits for it. */
  cycle(): Promise<void>;
  revoquerSession(token: string): Promise<unknown>;
}

/** What the root component lends to the team actions; `E` is the host status as the root holds it. */
export interface ContexteEquipe<E extends EtatHoteEquipe = EtatHoteEquipe> {
  utilisateur: Pick<CompteUtilisateur, 'identifiant'> | null;
  /** The host status as the root holds it now (read again after every wait). */
  etatServeur(): E;
  hote: ControleHoteEquipe<E>;
  /** The page's own origin, the join links' base while the host is stopped. */
  origine: string;
  etatServeurModifie(etat: E): void;
  comptesRecharges(comptes: CompteUtilisateur[]): void;
  /** `listeInvitations` := the list; `invitationCourante` := the invitation when one is given. */
  invitationsModifiees(liste: InvitationEquipe[], courante?: InvitationEquipe): void;
  /** Empties the invitation form's name, identifier, password and PIN. */
  viderFormulaire(): void;
  viderCode(): void;
  message(texte: string): void;
}

export async function lireComptes(): Promise<CompteUtilisateur[]> {
  return (await lireComptesStockes()) as unknown as CompteUtilisateur[];
}

/** The stored invitations, newest first; anything but a list reads as none. */
export async function lireInvitations(): Promise<InvitationEquipe[]> {
  return ((await lireInvitationsStockees()) ?? []) as InvitationEquipe[];
}

/** Read, change and write the list in one transaction, so no other writer's change is lost in between. */
function modifierInvitations(modifier: (liste: InvitationEquipe[]) => InvitationEquipe[]): Promise<InvitationEquipe[]> {
  return modifierInvitationsStockees((stockee) => modifier((stockee ?? []) as InvitationEquipe[])) as Promise<InvitationEquipe[]>;
}

/** A PIN nobody is shown: uniform over 100000–999999 (rejection sampling, no modulo bias). */
function pinCache(): string {
  const limite = Math.floor(0x1_0000_0000 / 900_000) * 900_000;
  for (;;) {
    const o = octetsAleatoires(4);
    const n = ((o[0] << 24) | (o[1] << 16) | (o[2] << 8) | o[3]) >>> 0;
    if (n < limite) return String(100_000 + (n % 900_000));
  }
}

const hoteActif = <E extends EtatHoteEquipe>(ctx: ContexteEquipe<E>) => ctx.etatServeur().actif === true && estShellNatif();

/**
 * On a device with a native back-end whose host is stopped, start it quietly so the invitation's
 * link points at it. A failure is ignored: the invitation then uses the page's origin.
 */
async function demarrerEnSilence<E extends EtatHoteEquipe>(ctx: ContexteEquipe<E>): Promise<void> {
  if (!estShellNatif() || ctx.etatServeur().actif === true) return;
  let etat: E;
  try {
    etat = await ctx.hote.demarrer();
  } catch {
    return;
  }
  ctx.etatServeurModifie(etat);
  // The journal records every start of sharing, quiet or not.
  await journaliser(utilisateurActeur(ctx.utilisateur?.identifiant), 'DEMARRAGE_WIFI_LOCAL', String(etat.url_base ?? ''), 'actif');
}

/** The running host gets the new accounts and invitations; a failed push is retried by the next cycle. */
async function publierSiActif<E extends EtatHoteEquipe>(ctx: ContexteEquipe<E>): Promise<void> {
  if (!hoteActif(ctx)) return;
  try {
    await ctx.hote.publierSnapshot();
  } catch {
    /* the 2-second cycle pushes a whole snapshot again */
  }
}

async function nouvelleInvitation<E extends EtatHoteEquipe>(
  ctx: ContexteEquipe<E>,
  compte: Pick<CompteUtilisateur, 'id' | 'identifiant' | 'nom_complet'>,
  telephone: string,
  express: boolean,
): Promise<InvitationEquipe> {
  const invitation = creerInvitation(
    compte.id,
    compte.identifiant,
    compte.nom_complet,
    telephone,
    urlBaseInvitation(ctx.etatServeur(), ctx.origine),
    express,
  );
  const liste = await modifierInvitations((l) => ajouterInvitation(l, invitation));
  ctx.invitationsModifiees(liste, invitation);
  return invitation;
}

let creationEnCours = false;

/** "Inviter un collaborateur". A second call while one runs does nothing (double click). */
export async function creerCollaborateur<E extends EtatHoteEquipe>(
  formulaire: FormulaireCollaborateur,
  ctx: ContexteEquipe<E>,
): Promise<void> {
  if (creationEnCours) return;
  creationEnCours = true;
  try {
    await creerCollaborateurUneFois(formulaire, ctx);
  } finally {
    creationEnCours = false;
  }
}

async function creerCollaborateurUneFois<E extends EtatHoteEquipe>(
  formulaire: FormulaireCollaborateur,
  ctx: ContexteEquipe<E>,
): Promise<void> {
  const demande = analyserFormulaireCollaborateur(formulaire, await lireComptes());
  if (!demande.ok) {
    ctx.message(demande.message);
    return;
  }
  const { personnalise, nom, identifiant, role, telephone } = demande;
  const sel = aleatoireHex(16);
  const compte: CompteUtilisateur = {
    id: uuidV4(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nom,
    role,
    sel_hex: sel,
    pin_hash_hex: await hacherPbkdf2(personnalise ? formulaire.pin : pinCache(), sel),
    actif: true,
    premier_acces: personnalise,
    express_wifi: !personnalise,
    telephone_whatsapp: telephone,
    cree_le: isoMaintenant(),
  };
  if (personnalise) compte.mot_de_passe_hash_hex = await hacherPbkdf2(formulaire.motDePasse, sel);
  else compte.reconnect_secret = aleatoireHex(16) + aleatoireHex(16);

  // The identifier is checked again inside the write: another creation may have taken it meanwhile.
  const ajoute = await ajouterCompteSauf({ ...compte }, (stockes) =>
    identifiantPris(identifiant, stockes as unknown as CompteUtilisateur[]),
  );
  if (!ajoute) {
    ctx.message(MESSAGES_EQUIPE.identifiantPris);
    return;
  }

  await demarrerEnSilence(ctx);
  const invitation = await nouvelleInvitation(ctx, compte, telephone, !personnalise);
  await journaliser(utilisateurActeur(ctx.utilisateur?.identifiant), 'AJOUT_COLLABORATEUR', identifiant, role);
  ctx.viderFormulaire();
  ctx.comptesRecharges(await lireComptes());
  await publierSiActif(ctx);
  ctx.message(messageCollaborateurCree(personnalise, nom, invitation.code));
}

/** "Nouveau code" for an active collaborator. No journal entry. */
export async function renouvelerInvitation<E extends EtatHoteEquipe>(compte: CompteUtilisateur, ctx: ContexteEquipe<E>): Promise<void> {
  if (compte.role === 'proprietaire' || compte.actif !== true) return;
  await demarrerEnSilence(ctx);
  const invitation = await nouvelleInvitation(ctx, compte, compte.telephone_whatsapp ?? '', compte.express_wifi === true);
  await publierSiActif(ctx);
  ctx.message(messageInvitationRenouvelee(compte.nom_complet, invitation.code));
}

/** "Retirer" / "Réactiver". The owner's account is never changed. */
export async function basculerCollaborateur<E extends EtatHoteEquipe>(compte: CompteUtilisateur, ctx: ContexteEquipe<E>): Promise<void> {
  if (compte.role === 'proprietaire') return;
  // Start from the stored row: the host may have changed it (new credentials, new secret) since
  // the screen's copy was read.
  const stocke = ((await lireCompteStocke(compte.id)) as unknown as CompteUtilisateur | undefined) ?? compte;
  if (stocke.role === 'proprietaire') return;
  const actif = stocke.actif !== true;
  const modifie: CompteUtilisateur = { ...stocke, actif };
  if (!actif) modifie.reconnect_secret = '';
  else if (typeof stocke.reconnect_secret !== 'string' || stocke.reconnect_secret === '') {
    modifie.reconnect_secret = aleatoireHex(16) + aleatoireHex(16);
  }
  await ecrireCompte({ ...modifie });

  if (!actif) {
    for (const session of ctx.etatServeur().sessions ?? []) {
      if (session.compte_id !== stocke.id || typeof session.token !== 'string') continue;
      try {
        await ctx.hote.revoquerSession(session.token);
      } catch {
        /* the pushed snapshot marks the account inactive; the host refuses it from then on */
      }
    }
  }
  await journaliser(
    utilisateurActeur(ctx.utilisateur?.identifiant),
    actif ? 'REACTIVATION_COLLAB' : 'REVOCATION_COLLAB',
    stocke.identifiant,
    stocke.role,
  );
  ctx.comptesRecharges(await lireComptes());
  if (hoteActif(ctx)) {
    await publierSiActif(ctx);
    await ctx.hote.cycle().catch(() => undefined);
  }
  ctx.message(messageBascule(actif, stocke.nom_complet));
}

/** "Valider l'invitation": the owner's own check of a code a collaborator reads out. */
export async function validerCodeSaisi<E extends EtatHoteEquipe>(codeSaisi: string, ctx: ContexteEquipe<E>): Promise<void> {
  const code = codeSaisi.trim();
  if (!/^[0-9]{6}$/.test(code)) {
    ctx.message(MESSAGES_EQUIPE.codeMalForme);
    return;
  }
  // Bring back the host's changes first: afterwards the host holds no unpulled invitation change,
  // so it takes the list pushed below instead of handing an older "active" back at the next pull.
  if (hoteActif(ctx)) await ctx.hote.cycle().catch(() => undefined);

  const invitation = (await lireInvitations()).find((i) => i?.code === code);
  if (!invitation) {
    ctx.message(MESSAGES_EQUIPE.codeInconnu);
    return;
  }
  const verification = verifierInvitation(invitation, code, Date.now());
  if (!verification.valide) {
    ctx.message(verification.raison || MESSAGES_EQUIPE.codeRefuse);
    return;
  }
  const liste = await modifierInvitations((l) => l.map((i) => (i?.code === code ? { ...i, statut: 'consommee' } : i)));
  ctx.invitationsModifiees(liste);
  await journaliser(String(invitation.identifiant), 'INVITATION_VALIDEE', code, '15min_ok');
  await publierSiActif(ctx);
  ctx.viderCode();
  ctx.message(messageCodeValide(code, invitation.nom_complet, invitation.identifiant));
}

/**
 * "Envoyer sur WhatsApp". The message carries a join code: it is confidential, so without a real
 * number WhatsApp opens with no recipient rather than the maker's support number.
 */
export function envoyerInvitationWhatsApp(invitation: InvitationEquipe, nomReseau: string, nomProprietaire: string): void {
  partagerWhatsApp(
    texteInvitationWhatsApp(identiteApplication.nom, invitation, nomReseau, nomProprietaire),
    destinataireInvitation(invitation.telephone_whatsapp),
    { confidentiel: true },
  );
}
