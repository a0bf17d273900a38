// The device's accounts as stored: reads, the owner's single-row changes, and the two writes that
// must check the stored accounts in the same transaction as they add one.
import { baseLocale, type LigneLibre } from './base';
import { journaliser } from './journal';

export const ERREUR_COMPTE_EXISTANT =
  'un compte existe déjà sur cet appareil. Rechargez la page pour le déverrouiller.';

export function lireComptesStockes(): Promise<LigneLibre[]> {
  return baseLocale.comptes.toArray();
}

export function lireCompteStocke(id: string): Promise<LigneLibre | undefined> {
  return baseLocale.comptes.get(id);
}

export async function ecrireCompte(compte: LigneLibre): Promise<void> {
  await baseLocale.comptes.put({ ...compte });
}

/**
 * Adds `compte` unless `refuser`(the accounts stored now) says no, both in one read-write
 * transaction: another creation cannot slip in between the check and the write. Answers whether
 * the account was added.
 */
export function ajouterCompteSauf(compte: LigneLibre, refuser: (stockes: readonly LigneLibre[]) => boolean): Promise<boolean> {
  return baseLocale.transaction('rw', baseLocale.comptes, async () => {
    if (refuser(await baseLocale.comptes.toArray())) return false;
    await baseLocale.comptes.add({ ...compte });
    return true;
  });
}

/**
 * The first run's writes: the owner's account, the organisation settings row and the journal's
 * first entry, in one transaction (the journal anchors its chain in meta). A failure or a kill
 * leaves either all of it or nothing, so a retry can never make a second owner; a device that
 * already holds an account (another tab finished its first run meanwhile) is refused with
 * ERREUR_COMPTE_EXISTANT.
 */
export async function enregistrerPremierProprietaire(
  compte: LigneLibre & { identifiant: string },
  structure: { nomOrganisme: string },
): Promise<void> {
  await baseLocale.transaction('rw', [baseLocale.comptes, baseLocale.parametres, baseLocale.journal, baseLocale.meta], async () => {
    if ((await baseLocale.comptes.count()) > 0) throw new Error(ERREUR_COMPTE_EXISTANT);
    await baseLocale.comptes.add({ ...compte });
    await baseLocale.parametres.put({ cle: 'structure', valeur: structure });
    await journaliser(compte.identifiant, 'INITIALISATION', 'appareil_maitre', structure.nomOrganisme);
  });
}
