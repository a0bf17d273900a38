// "Exporter un paquet de synchronisation": the store builds the file, the file service saves it.
import { octetsEnBase64 } from '../base64';
import { enregistrerFichier } from '../documents/fichiers';
import { construirePaquetSync, fichierPaquetSync, messageExportPaquetImpossible, messagePaquetExporte, type PaquetSync } from '../store';
import { texteErreur } from '../valeurs';

/** Reads the package, saves it (never opened afterwards); answers the message for the Équipe screen. */
export async function exporterPaquetSync(): Promise<string> {
  let paquet: PaquetSync;
  try {
    paquet = await construirePaquetSync();
  } catch (e) {
    return messageExportPaquetImpossible(texteErreur(e));
  }
  const fichier = fichierPaquetSync(paquet);
  const resultat = await enregistrerFichier(fichier.nom, fichier.type, octetsEnBase64(fichier.octets), false);
  return messagePaquetExporte(paquet.tombstones.length, resultat);
}
