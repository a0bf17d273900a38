// Reads a file the user chose (a backup, a sync package) as UTF-8 text.

/**
 * The file's text, a leading byte-order mark dropped. `Blob.text()` where the web view has it, the
 * older FileReader otherwise (some phone web views still lack the former).
 */
export function lireFichierTexte(fichier: Blob): Promise<string> {
  if (typeof fichier.text === 'function') return fichier.text();
  return new Promise((accepter, refuser) => {
    const lecteur = new FileReader();
    lecteur.onload = () => accepter(String(lecteur.result ?? ''));
    lecteur.onerror = () => refuser(new Error('Lecture du fichier impossible.'));
    lecteur.readAsText(fichier, 'utf-8');
  });
}
