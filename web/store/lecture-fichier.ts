// Reads a file the user chose: a backup or a sync package as UTF-8 text, an image as its bytes.

export const MESSAGE_LECTURE_IMPOSSIBLE = 'Lecture du fichier impossible.';

/**
 * The file's text, a leading byte-order mark dropped. `Blob.text()` where the web view has it, the
 * older FileReader otherwise (some phone web views still lack the former).
 */
export function lireFichierTexte(fichier: Blob): Promise<string> {
  if (typeof fichier.text === 'function') return fichier.text();
  return new Promise((accepter, refuser) => {
    const lecteur = new FileReader();
    lecteur.onload = () => accepter(String(lecteur.result ?? ''));
    lecteur.onerror = () => refuser(new Error(MESSAGE_LECTURE_IMPOSSIBLE));
    lecteur.readAsText(fichier, 'utf-8');
  });
}

/** The file's bytes; a failing read (the file moved, a denied permission) rejects with the French text. */
export async function lireFichierOctets(fichier: Blob): Promise<Uint8Array<ArrayBuffer>> {
  try {
    if (typeof fichier.arrayBuffer === 'function') return new Uint8Array(await fichier.arrayBuffer());
    return await new Promise((accepter, refuser) => {
      const lecteur = new FileReader();
      lecteur.onload = () => accepter(new Uint8Array(lecteur.result as ArrayBuffer));
      lecteur.onerror = () => refuser(new Error(MESSAGE_LECTURE_IMPOSSIBLE));
      lecteur.readAsArrayBuffer(fichier);
    });
  } catch {
    throw new Error(MESSAGE_LECTURE_IMPOSSIBLE);
  }
}
