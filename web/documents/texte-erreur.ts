// The text of a failure, in a module of its own: the start-up screens need it without loading the
// file services (fichiers.ts re-exports it).

/** The bridge and the plug-in reject with plain strings, libraries throw either. */
export function texteErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
