// Creation of the owner's account at first run: the account, the organisation settings row and the
// journal's first entry, then the unlocked session.
import { baseLocale, isoMaintenant, journaliser, uuidV4 } from '../store';
import { aleatoireHex, hacherPbkdf2, type CompteUtilisateur } from './roles';
import { memoriserSessionUid } from './session';
import type { StructureOrganisation } from '../documents/modele';

export const ERREUR_COMPTE_EXISTANT =
  'un compte existe déjà sur cet appareil. Rechargez la page pour le déverrouiller.';

/** What the root component does once the owner exists. */
export interface RacinePremierDemarrage {
  /**
   * `utilisateurCourant` := the account, `comptesCharges` := [the account], unlocked with no
   * reason, `structureCourante` := the settings, open "accueil" and recount the records.
   */
  ouvrirSessionProprietaire(compte: CompteUtilisateur, structure: StructureOrganisation): void | Promise<void>;
}

/** The assistant's `onTerminer`: rejects with the hashing or database error, having stored nothing. */
export async function creerProprietaire(
  identifiant: string,
  pin: string,
  structure: StructureOrganisation,
  racine: RacinePremierDemarrage,
): Promise<void> {
  const sel = aleatoireHex(16);
  const hash = await hacherPbkdf2(pin, sel);
  const compte: CompteUtilisateur = {
    id: uuidV4(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: structure.signataireNom || identifiant,
    role: 'proprietaire',
    sel_hex: sel,
    pin_hash_hex: hash,
    actif: true,
    cree_le: isoMaintenant(),
  };
  // One transaction (the journal anchors its chain in meta): a failure or a kill leaves either the
  // whole first run or nothing, so a retry from the assistant can never make a second owner.
  // Another tab that finished its own first run meanwhile is refused for the same reason.
  await baseLocale.transaction('rw', [baseLocale.comptes, baseLocale.parametres, baseLocale.journal, baseLocale.meta], async () => {
    if ((await baseLocale.comptes.count()) > 0) throw new Error(ERREUR_COMPTE_EXISTANT);
    await baseLocale.comptes.add({ ...compte });
    await baseLocale.parametres.put({ cle: 'structure', valeur: structure });
    await journaliser(identifiant, 'INITIALISATION', 'appareil_maitre', structure.nomOrganisme);
  });
  memoriserSessionUid(compte.id);
  await racine.ouvrirSessionProprietaire(compte, structure);
}
