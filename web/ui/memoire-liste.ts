// Each module's list remembers its search, filter, sort and scroll position for the life of the
// page, so that coming back to a module finds it as it was left. A reload forgets it.

export interface MemoireListe {
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: 'asc' | 'desc';
  scrollY: number;
}

const memoires = new Map<string, MemoireListe>();

export function memoriserEtatEcran(moduleId: string, memoire: MemoireListe): void {
  memoires.set(moduleId, { ...memoire });
}

/** A copy, so a caller changing it changes nothing stored. */
export function lireEtatEcran(moduleId: string): MemoireListe | null {
  const memoire = memoires.get(moduleId);
  return memoire ? { ...memoire } : null;
}
