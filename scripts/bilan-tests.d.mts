export interface Bilan {
  passes: number;
  echecs: number;
  /** The names of the skipped tests. */
  sautes: string[];
}
export function lireVitest(texte: string): Bilan;
export function lireCtest(texte: string): Bilan;
