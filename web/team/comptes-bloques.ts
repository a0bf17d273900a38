// The accounts that wrong PINs from other devices left waiting, as the Équipe screen lists them, and
// the owner's action that clears the wait.
import { texteErreur } from '../valeurs';
import type { CompteBloqueWifi } from '../lan/types';
import { journaliser, utilisateurActeur } from '../store';
import type { ContexteEquipe, EtatHoteEquipe } from './equipe';
import { heureActivite } from './ecran-equipe';
import type { CompteUtilisateur } from './roles';

export const TEXTES_COMPTES_BLOQUES = {
  titre: 'Comptes bloqués après des codes PIN faux',
  aide:
    "Quelqu'un a essayé trop de codes faux sur ces comptes. Débloquez un compte quand son titulaire ne peut plus se connecter : les appareils qui ont essayé restent en attente.",
  echec: 'Impossible de débloquer ce compte pour le moment : ',
} as const;

export interface LigneCompteBloque {
  identifiant: string;
  nom: string;
  /** What the wait means, with the time it ends. */
  etat: string;
}

/** One line per blocked identifier, named as the accounts table names it. */
export function lignesComptesBloques(
  bloques: readonly CompteBloqueWifi[] | undefined,
  comptes: readonly Pick<CompteUtilisateur, 'identifiant' | 'nom_complet'>[],
): LigneCompteBloque[] {
  return (bloques ?? []).map((b) => {
    const compte = comptes.find((c) => String(c.identifiant).toLowerCase() === b.identifiant);
    const nom = typeof compte?.nom_complet === 'string' && compte.nom_complet !== '' ? compte.nom_complet : b.identifiant;
    const heure = heureActivite(b.jusqua_ms);
    return {
      identifiant: b.identifiant,
      nom,
      etat: b.partout
        ? `Bloqué sur tous les appareils jusqu'à ${heure}`
        : `Bloqué jusqu'à ${heure} pour les appareils qui ont fait des essais`,
    };
  });
}

export const messageCompteDebloque = (nom: string) =>
  `Compte de « ${nom} » débloqué : ses appareils peuvent de nouveau se connecter.`;

export interface ContexteDeblocage<E extends EtatHoteEquipe = EtatHoteEquipe>
  extends Pick<ContexteEquipe<E>, 'utilisateur' | 'etatServeurModifie' | 'message'> {
  /** The host's command; answers its new status. */
  debloquer(identifiant: string): Promise<E>;
}

/** "Débloquer": the host forgets the identifier's failures, then the journal and the message. */
export async function debloquerCompte<E extends EtatHoteEquipe>(
  ligne: Pick<LigneCompteBloque, 'identifiant' | 'nom'>,
  ctx: ContexteDeblocage<E>,
): Promise<void> {
  let etat: E;
  try {
    etat = await ctx.debloquer(ligne.identifiant);
  } catch (e) {
    ctx.message(TEXTES_COMPTES_BLOQUES.echec + texteErreur(e));
    return;
  }
  ctx.etatServeurModifie(etat);
  await journaliser(utilisateurActeur(ctx.utilisateur?.identifiant), 'DEBLOCAGE_COMPTE_WIFI', ligne.identifiant, 'codes PIN faux');
  ctx.message(messageCompteDebloque(ligne.nom));
}
