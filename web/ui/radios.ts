// A group of radio buttons drawn as buttons (role "radio") answers the keys of any radio group: the
// arrows move the choice to the next or previous one, round the ends, Home and End to the first and
// last; Tab reaches the group once, on its chosen button.

/** The choice a key leads to from `courant`, or null when the key is not the group's. */
export function choixAuClavier<T>(touche: string, choix: readonly T[], courant: T): T | null {
  const i = Math.max(0, choix.indexOf(courant));
  switch (touche) {
    case 'ArrowRight':
    case 'ArrowDown':
      return choix[(i + 1) % choix.length] ?? null;
    case 'ArrowLeft':
    case 'ArrowUp':
      return choix[(i - 1 + choix.length) % choix.length] ?? null;
    case 'Home':
      return choix[0] ?? null;
    case 'End':
      return choix[choix.length - 1] ?? null;
    default:
      return null;
  }
}
