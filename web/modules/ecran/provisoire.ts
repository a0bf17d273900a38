// PROVISOIRE — stand-in for the list memory that the navigation branch is writing (in-memory store
// keyed by module id). Replaced by the real one at merge; this file must not survive the merge.
import type { SensTri } from './filtre-tri';

export interface MemoireListe {
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: SensTri;
  scrollY: number;
}

const memoires = new Map<string, MemoireListe>();
export function memoriserEtatEcran(moduleId: string, memoire: MemoireListe): void {
  memoires.set(moduleId, { ...memoire });
}
export function lireEtatEcran(moduleId: string): MemoireListe | null {
  const m = memoires.get(moduleId);
  return m ? { ...m } : null;
}
