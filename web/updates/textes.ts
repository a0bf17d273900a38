// The sentences of the update area that more than one screen or service shows. Each lives here once;
// the home screen's welcome card and the frame's reminder read them from this module too.

/** Installing never costs the user a record: said on the updates screen and in the release notes. */
export const PHRASE_GARANTIE_MAJ =
  "L'installation d'une nouvelle version conserve toutes vos fiches, vos réglages et votre journal.";

/** Follows the guarantee in its box: nothing contacts the update service on its own. */
export const PHRASE_AUCUNE_CONNEXION_AUTOMATIQUE =
  " Aucune connexion Internet automatique n'est jamais lancée sans votre accord.";

/** After "Nouvelle version … disponible et vérifiée.". */
export const PHRASE_DONNEES_SERONT_CONSERVEES = 'Vos données seront intégralement conservées.';

/** After "Installeur Windows vérifié et lancé.". */
export const PHRASE_DONNEES_LOCALES_CONSERVEES = 'Vos données locales sont intégralement conservées.';

/** The welcome card after an update, before "L'application fonctionne 100 % hors ligne.". */
export const PHRASE_DONNEES_INTACTES = 'Toutes vos fiches et vos réglages sont intacts.';

/** Title of the reminder dot. */
export const TITRE_RAPPEL_MAJ = 'Pensez à vérifier les mises à jour si vous le souhaitez';

export const MESSAGE_HORS_LIGNE =
  'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.';
