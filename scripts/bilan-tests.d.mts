export interface Bilan {
  passes: number;
  echecs: number;
  /** The names of the skipped tests. */
  sautes: string[];
}
export function lireVitest(texte: string): Bilan;
export function lireCtest(texte: string): Bilan;
/** What a test that ran others inside left: its file and name, and what it ran (null: no report). */
export interface Interieur {
  fichier: string;
  test: string;
  bilan: Bilan | null;
}
export function fusionnerInterieurs(texte: string, interieurs: Interieur[]): Bilan;
export function lireInterieurs(dossier: string): Interieur[];
