// Shrinks a one-line text (a header or lock-screen title) until it fits its box: first the font size
// down to a readable floor, then a slight tightening of the letters, then the font size to the minimum.

export interface OptionsAjustement {
  minPx?: number;
  maxPx?: number;
  minLetterSpacingEm?: number;
}

/** Below this size, tightening the letters reads better than a smaller font. */
const TAILLE_LISIBLE_PX = 11.2;
const LARGEUR_UTILE_MIN_PX = 40;
const TOLERANCE_PX = 0.5;
const ESSAIS_MAX = 60;

const arrondi = (valeur: number, decimales: number) => {
  const f = 10 ** decimales;
  return Math.round(valeur * f) / f;
};

function largeurs(element: HTMLElement): { interieur: number; contenu: number } {
  const style = getComputedStyle(element);
  const marges = (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
  const interieur = element.clientWidth - marges;
  // scrollWidth is rounded to whole pixels and counts the padding differently across engines; the
  // text's own box gives the fractional width.
  let contenu = element.scrollWidth - marges;
  const plage = document.createRange?.();
  if (plage && typeof plage.getBoundingClientRect === 'function') {
    plage.selectNodeContents(element);
    contenu = Math.max(contenu, plage.getBoundingClientRect().width);
  }
  return { interieur, contenu };
}

export function ajusterTexteUneLigne(element: HTMLElement | null | undefined, options: OptionsAjustement = {}): void {
  if (!element) return;
  const minPx = options.minPx ?? 10;
  const maxPx = options.maxPx ?? 17;
  const minEspacement = options.minLetterSpacingEm ?? -0.04;

  let taille = maxPx;
  let espacement = 0;
  element.style.fontSize = `${taille}px`;
  element.style.letterSpacing = '';

  if (largeurs(element).interieur < LARGEUR_UTILE_MIN_PX) return;

  const seuil = Math.max(minPx, TAILLE_LISIBLE_PX);
  for (let essai = 0; essai < ESSAIS_MAX; essai++) {
    const { interieur, contenu } = largeurs(element);
    if (contenu <= interieur + TOLERANCE_PX) return;
    if (taille > seuil) {
      taille = Math.max(seuil, arrondi(taille - 0.4, 2));
      element.style.fontSize = `${taille}px`;
    } else if (espacement > minEspacement) {
      espacement = Math.max(minEspacement, arrondi(espacement - 0.005, 3));
      element.style.letterSpacing = `${espacement}em`;
    } else if (taille > minPx) {
      taille = Math.max(minPx, arrondi(taille - 0.3, 2));
      element.style.fontSize = `${taille}px`;
    } else {
      return;
    }
  }
}
