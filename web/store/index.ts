// The local store's public face: the database, the record writers, tombstones, the journal,
// samples and the crypto helpers.
export { baseLocale, BaseZorvel, rouvrirBaseLocale, type LigneLibre } from './base';
export { compterFichesHorsFormation, lireDonneesDemarrage, type DonneesDemarrage } from './lecture-demarrage';
export {
  enregistrerFiche,
  enregistrerFicheDepuisLigne,
  enregistrerFicheExterne,
  supprimerFiches,
  type IssueEcritureVerifiee,
} from './fiches';
export { appliquerChangementsTires, type BilanChangements, type ChangementTire } from './changements-tires';
export { decisionEcriture, decisionSuppression, opDeLigne, type BaseChangement, type DecisionChangement } from './regles-identite';
export { lireFicheExterne, lireIdExterne, lireVersion, lireDrapeau, type FicheExterne } from './externe';
export { appliquerTombstones, fusionnerTombstones, lireTombstones, MAX_TOMBSTONES } from './tombstones';
export {
  ACTIONS_JOURNAL,
  ENTREES_JOURNAL_AFFICHEES,
  HASH_INITIAL,
  journaliser,
  lireDernieresEntreesJournal,
  lireJournalEnOrdre,
  sha256Texte,
  utilisateurActeur,
  verifierChaineJournal,
  type ActionJournal,
  type ResultatVerification,
} from './journal';
export { effacerExemples, genererExemples } from './exemples';
export {
  compterFichesFormation,
  enregistrerResultatFormation,
  idResultatFormation,
  lireResultatsFormation,
  type EtatFormation,
  type ResultatFormation,
  type ResultatModuleFormation,
} from './formation';
export { lireFichierTexte } from './lecture-fichier';
export {
  CLE_SAUVEGARDE_PREVENTIVE,
  sauvegardePreventive,
  type SauvegardePreventive,
} from './sauvegarde-preventive';
export {
  chiffrerSauvegarde,
  dechiffrerSauvegarde,
  deriverCleSauvegarde,
  lireContenuSauvegarde,
  messageSauvegardeEnregistree,
  nomFichierSauvegarde,
  preparerSauvegardeChiffree,
  restaurerSauvegarde,
  restaurerSauvegardeChiffree,
  texteFichierSauvegarde,
  type EnveloppeSauvegarde,
  type IssueSauvegarde,
  type ResultatRestauration,
  type SauvegardeEnClair,
} from './sauvegarde';
export {
  appliquerPaquetSync,
  construirePaquetSync,
  fichierPaquetSync,
  fusionnerParVersion,
  importerPaquetSync,
  lirePaquetSync,
  messageExportPaquetImpossible,
  messagePaquetExporte,
  nomFichierPaquet,
  type ConflitSync,
  type SuppressionConnue,
  type IssueImportPaquet,
  type PaquetSync,
} from './paquet-sync';
export { ConflitDeplace, ecrireResolutionConflit, type ActionResolution } from './conflits';
export { lireConflitsStockes } from './conflits-attente';
export {
  ajouterConflitsSansDoublon,
  cleConflit,
  coteEnAttente,
  ligneAbsente,
  conflitAvecLigneCourante,
  estLigneAbsente,
  ligneStockeeDuConflit,
} from './cotes-conflit';
export { nomBase } from './schema';
export * from './types';
export * from './aleatoire';
export { sha256HexSync } from './empreinte-synchrone';
