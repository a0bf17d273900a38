// The backup dialog's export: the store reads and encrypts, the file service saves the file.
import { octetsEnBase64 } from '../base64';
import { enregistrerFichier } from '../documents/fichiers';
import { messageSauvegardeEnregistree, preparerSauvegardeChiffree, type IssueSauvegarde } from '../store/sauvegarde';

/** Closes the dialog once the file service has answered, saved or not; stays open when the file could not be built. */
export async function exporterSauvegardeChiffree(structure: unknown, phrase: string): Promise<IssueSauvegarde> {
  const preparation = await preparerSauvegardeChiffree(structure, phrase);
  if (!('fichier' in preparation)) return preparation;
  const { nom, type, octets } = preparation.fichier;
  // The file is ASCII: the Base64 of its bytes is the Base64 of its text's UTF-8 bytes.
  const resultat = await enregistrerFichier(nom, type, octetsEnBase64(octets), false);
  return { fermer: true, message: messageSauvegardeEnregistree(resultat) };
}
