// Copying a text to the clipboard. A caller shows "copied" only when this resolves true: the
// asynchronous clipboard API is missing on a collaborator's plain-http page and may refuse
// (permission, no focus), and the hidden-text copy reports its own success.

/** Copies the text; true only when the clipboard accepted it. Never rejects. */
export async function copierTexte(texte: string): Promise<boolean> {
  const presse = globalThis.navigator?.clipboard;
  if (presse && typeof presse.writeText === 'function') {
    try {
      await presse.writeText(texte);
      return true;
    } catch {
      // Refused: the older copy command may still be allowed within the same user gesture.
    }
  }
  return copierParTexteCache(texte);
}

/** The copy command on a hidden text area, the way pages without the clipboard API copy. */
function copierParTexteCache(texte: string): boolean {
  if (typeof document === 'undefined' || !document.body || typeof document.execCommand !== 'function') return false;
  const focusAvant = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const zone = document.createElement('textarea');
  zone.value = texte;
  zone.setAttribute('readonly', '');
  zone.setAttribute('aria-hidden', 'true');
  zone.tabIndex = -1;
  // Off screen but not display:none, which cannot be selected; fixed so the page does not scroll.
  Object.assign(zone.style, { position: 'fixed', top: '0', left: '-9999px', opacity: '0', pointerEvents: 'none' });
  document.body.appendChild(zone);
  let copie = false;
  try {
    zone.focus({ preventScroll: true });
    zone.select();
    zone.setSelectionRange(0, texte.length);
    copie = document.execCommand('copy') === true;
  } catch {
    copie = false;
  } finally {
    zone.remove();
    focusAvant?.focus({ preventScroll: true });
  }
  return copie;
}
