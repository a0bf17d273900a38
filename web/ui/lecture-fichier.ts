// Reads a file the user chose (a logo, a signature, a stamp) as a data URL.

export const ERREUR_LECTURE_FICHIER = 'Lecture du fichier impossible.';

/** The file as a Base64 data URL through the platform's file reader; an empty reading gives "". */
export function lireFichierDataUrl(fichier: Blob): Promise<string> {
  return new Promise((accepter, refuser) => {
    const lecteur = new FileReader();
    lecteur.onload = () => accepter(typeof lecteur.result === 'string' ? lecteur.result : '');
    lecteur.onerror = lecteur.onabort = () => refuser(new Error(ERREUR_LECTURE_FICHIER));
    try {
      lecteur.readAsDataURL(fichier);
    } catch {
      refuser(new Error(ERREUR_LECTURE_FICHIER));
    }
  });
}
