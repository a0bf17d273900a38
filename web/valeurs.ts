// Two small readers of values whose shape is not known yet: data from a file, a peer, the bridge or
// a caught exception.

/** A plain object to read fields from: not null, not a list, not a function. */
export function estObjet(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The text of a failure. The bridge and the plug-in reject with plain strings, libraries throw either. */
export function texteErreur(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
