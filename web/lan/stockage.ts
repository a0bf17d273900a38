// Browser storage that never throws: a storage that is missing, full or refused (private modes,
// blocked site data) reads as empty and ignores writes, so no caller needs its own guard.

type Espace = 'local' | 'session';

function espace(nom: Espace): Storage | null {
  try {
    return nom === 'local' ? globalThis.localStorage : globalThis.sessionStorage;
  } catch {
    return null;
  }
}

export function lireStockage(nom: Espace, cle: string): string | null {
  try {
    return espace(nom)?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

/** Stores the text, or removes the key when `valeur` is null. Answers whether it was stored. */
export function ecrireStockage(nom: Espace, cle: string, valeur: string | null): boolean {
  try {
    const s = espace(nom);
    if (!s) return false;
    if (valeur === null) s.removeItem(cle);
    else s.setItem(cle, valeur);
    return true;
  } catch {
    return false;
  }
}
