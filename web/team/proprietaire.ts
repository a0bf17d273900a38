// Creation of the owner's account at first run: the account, the organisation settings row and the
// journal's first entry, then the unlocked session.
import { isoMaintenant, uuidV4 } from '../store';
import { enregistrerPremierProprietaire } from '../store/comptes';
import { hacherPbkdf2 } from './hachage-pin';
import { aleatoireHex, type CompteUtilisateur } from './roles';
import { memoriserSessionUid } from './session';
import type { StructureOrganisation } from '../documents/modele';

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
  // All or nothing: a retry from the assistant never makes a second owner.
  await enregistrerPremierProprietaire({ ...compte }, structure);
  memoriserSessionUid(compte.id);
  await racine.ouvrirSessionProprietaire(compte, structure);
}
