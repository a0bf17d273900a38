// Where the wide list was, as the row at the top of the window. Rows out of sight count an estimated
// height until they are drawn, so a scroll position alone may show other rows once the list is drawn
// again; the row itself, found again by its id, brings the list back to what the user saw.

interface AncreListe {
  /** The id of the first row still in the window. */
  id: string;
  /** That row's top edge from the window's top (negative when partly scrolled past). */
  haut: number;
  /** The window's scroll when the row was noted: the anchor holds for that position only. */
  scrollY: number;
}

/** The rows of the wide list carry their record's id in this attribute. */
export const ATTRIBUT_LIGNE = 'data-ligne';

const ancres = new Map<string, AncreListe>();

/** Notes the first row of `corps` still in the window, for the module `moduleId`. */
export function noterAncre(moduleId: string, corps: HTMLTableSectionElement): void {
  const lignes = corps.rows;
  // The rows are in order down the page: the first whose bottom is below the window's top.
  let bas = 0;
  let haut = lignes.length;
  while (bas < haut) {
    const milieu = (bas + haut) >> 1;
    if (lignes[milieu].getBoundingClientRect().bottom > 0) haut = milieu;
    else bas = milieu + 1;
  }
  const ligne = lignes[bas];
  const id = ligne?.getAttribute(ATTRIBUT_LIGNE);
  if (!ligne || !id) {
    ancres.delete(moduleId);
    return;
  }
  ancres.set(moduleId, { id, haut: ligne.getBoundingClientRect().top, scrollY: window.scrollY });
}

export function oublierAncre(moduleId: string): void {
  ancres.delete(moduleId);
}

/** Frames during which the noted row is put back in place, while the rows around it are drawn. */
const IMAGES_DE_CORRECTION = 12;

/**
 * Scrolls the window back to `scrollY`, or, when a row was noted at that position and is in the
 * page, so that the row is back where it was. Drawing the rows that come into view changes the
 * heights above it, so the row is put back again at each of the next frames. Gives the
 * function that stops the corrections.
 */
export function ramenerDefilement(moduleId: string, scrollY: number): () => void {
  const noteeIci = ancres.get(moduleId);
  const ancre = noteeIci && noteeIci.scrollY === scrollY ? noteeIci : null;
  const cible = (): number | null => {
    const ligne = ancre && document.querySelector(`tr[${ATTRIBUT_LIGNE}="${CSS.escape(ancre.id)}"]`);
    return ligne ? Math.max(0, window.scrollY + ligne.getBoundingClientRect().top - ancre.haut) : null;
  };
  window.scrollTo({ top: cible() ?? scrollY, left: 0, behavior: 'instant' });
  let image = 0;
  let restantes = IMAGES_DE_CORRECTION;
  // Every frame for a while, not until the first still one: rows are drawn a frame or two after
  // they come into view.
  const corriger = () => {
    const y = cible();
    if (y === null) return;
    if (Math.abs(y - window.scrollY) >= 1) window.scrollTo({ top: y, left: 0, behavior: 'instant' });
    if (--restantes > 0) image = requestAnimationFrame(corriger);
  };
  if (ancre) image = requestAnimationFrame(corriger);
  return () => cancelAnimationFrame(image);
}
