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

/** The wide list's table says, with this attribute at "1", that every row of its list is drawn. */
export const ATTRIBUT_COMPLETE = 'data-lignes-completes';

/** Frames the row must be seen in place, once nothing is left to draw, before the watch ends. */
const IMAGES_EN_PLACE = 3;

/** What the user does to scroll or act: any of them ends the corrections at once. */
const GESTES_UTILISATEUR = ['wheel', 'touchstart', 'keydown', 'pointerdown'] as const;

/**
 * Scrolls the window back to `scrollY`, or, when a row was noted at that position and is in the
 * page, so that the row is back where it was. Drawing the rows that come into view, the rest of the
 * list arriving and the columns' widths worked out from every record all change the heights above
 * it, however long they take on a slow device: the row is put back at every frame until the list is
 * whole, the fonts are in and the row has stayed in place, or until the user scrolls or acts. Gives
 * the function that stops the corrections.
 */
export function ramenerDefilement(moduleId: string, scrollY: number): () => void {
  const noteeIci = ancres.get(moduleId);
  const ancre = noteeIci && noteeIci.scrollY === scrollY ? noteeIci : null;
  const ligneAncre = () => (ancre ? document.querySelector<HTMLElement>(`tr[${ATTRIBUT_LIGNE}="${CSS.escape(ancre.id)}"]`) : null);
  const cible = (ligne: HTMLElement): number => Math.max(0, window.scrollY + ligne.getBoundingClientRect().top - ancre!.haut);
  const premiere = ligneAncre();
  window.scrollTo({ top: premiere ? cible(premiere) : scrollY, left: 0, behavior: 'instant' });
  if (!ancre || !premiere) return () => {};

  let image = 0;
  let enPlace = 0;
  const arreter = () => {
    cancelAnimationFrame(image);
    for (const geste of GESTES_UTILISATEUR) window.removeEventListener(geste, arreter, true);
  };
  const toutEstLa = (ligne: HTMLElement) =>
    ligne.closest('table')?.getAttribute(ATTRIBUT_COMPLETE) === '1' && (document.fonts?.status ?? 'loaded') === 'loaded';
  const corriger = () => {
    const ligne = ligneAncre();
    // The row is gone (another list, another module): nothing to bring back any more.
    if (!ligne) return arreter();
    const y = cible(ligne);
    if (Math.abs(y - window.scrollY) >= 1) {
      window.scrollTo({ top: y, left: 0, behavior: 'instant' });
      enPlace = 0;
    } else if (toutEstLa(ligne)) {
      enPlace += 1;
    }
    if (enPlace >= IMAGES_EN_PLACE) return arreter();
    image = requestAnimationFrame(corriger);
  };
  for (const geste of GESTES_UTILISATEUR) window.addEventListener(geste, arreter, { capture: true, passive: true });
  image = requestAnimationFrame(corriger);
  return arreter;
}
