// The Équipe screen's control of sharing: the switch that starts and stops the LAN host, and the
// withdrawal of one connected device.
import { texteErreur } from '../valeurs';
import { estShellNatif } from '../pont';
import { journaliser, utilisateurActeur } from '../store';
import { appareilRevoque, invitationSurHote, MESSAGES_ECRAN_EQUIPE } from './ecran-equipe';
import type { ContexteEquipe, EtatHoteEquipe } from './equipe';
import type { InvitationEquipe } from './invitations';

/** What the switch needs besides the team actions' context. */
export interface ContextePartageWifi<E extends EtatHoteEquipe = EtatHoteEquipe>
  extends Pick<ContexteEquipe<E>, 'utilisateur' | 'etatServeur' | 'hote' | 'etatServeurModifie' | 'message'> {
  /** Stops the host and takes back what collaborators wrote up to the stop; the status is then inactive. */
  arreter(): Promise<void>;
  invitationCourante(): InvitationEquipe | null;
  invitationCouranteModifiee(invitation: InvitationEquipe): void;
}

/** "Activer le partage Wi-Fi local" / "Arrêter le partage Wi-Fi". A failed start or stop keeps the status. */
export async function basculerPartageWifi<E extends EtatHoteEquipe>(ctx: ContextePartageWifi<E>): Promise<void> {
  if (!estShellNatif()) {
    ctx.message(MESSAGES_ECRAN_EQUIPE.sansHoteNatif);
    return;
  }
  const acteur = utilisateurActeur(ctx.utilisateur?.identifiant);
  if (ctx.etatServeur().actif === true) {
    try {
      await ctx.arreter();
    } catch (e) {
      ctx.message(MESSAGES_ECRAN_EQUIPE.echecArret + texteErreur(e));
      return;
    }
    await journaliser(acteur, 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
    ctx.message(MESSAGES_ECRAN_EQUIPE.partageArrete);
    return;
  }

  let etat: E;
  try {
    etat = await ctx.hote.demarrer();
  } catch (e) {
    ctx.message(MESSAGES_ECRAN_EQUIPE.echecDemarrage + texteErreur(e));
    return;
  }
  ctx.etatServeurModifie(etat);
  const urlBase = typeof etat.url_base === 'string' ? etat.url_base : '';
  const courante = ctx.invitationCourante();
  if (courante && urlBase !== '') ctx.invitationCouranteModifiee(invitationSurHote(courante, urlBase));
  await journaliser(acteur, 'DEMARRAGE_WIFI_LOCAL', urlBase, 'actif');
  ctx.message(MESSAGES_ECRAN_EQUIPE.partageActif);
}

/**
 * "Retirer" on a connected device: its session ends on the host at once. A refused revocation
 * leaves the device listed and says nothing, as the next status shows the truth.
 */
export async function retirerAppareil<E extends EtatHoteEquipe>(
  token: string,
  libelle: string,
  ctx: ContextePartageWifi<E>,
): Promise<void> {
  try {
    await ctx.hote.revoquerSession(token);
  } catch {
    return;
  }
  await journaliser(utilisateurActeur(ctx.utilisateur?.identifiant), 'REVOCATION_APPAREIL_WIFI', libelle, token.slice(0, 10));
  const etat = ctx.etatServeur();
  ctx.etatServeurModifie({ ...etat, sessions: (etat.sessions ?? []).filter((s) => s.token !== token) });
  ctx.message(appareilRevoque(libelle));
}
