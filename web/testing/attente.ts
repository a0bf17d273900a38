// How long a unit test waits for what it needs. The unit layer runs beside browser tests and builds,
// on as few as two cores: there the first use of a lazily loaded screen compiles its modules while
// the test waits, which takes seconds. A condition that holds ends the wait at once; only a test
// that fails anyway waits the whole ceiling, so it is set for the slowest machine, not the usual one.
import { vi } from 'vitest';

export const PLAFOND_ATTENTE_MS = 30_000;

/** `vi.waitFor` with the shared ceiling (its own default is one second). */
export function attendre<T>(verifier: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(verifier, { timeout: PLAFOND_ATTENTE_MS });
}

/**
 * How `promesse` settles: "résolue", "rejetée : " and the reason, or "en suspens" when it has not by
 * the shared ceiling. A test that defends against a hang reads this instead of timing the work.
 */
export async function issue(promesse: Promise<unknown>): Promise<string> {
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  const plafond = new Promise<string>((fin) => {
    minuterie = setTimeout(() => fin('en suspens'), PLAFOND_ATTENTE_MS);
  });
  try {
    return await Promise.race([
      promesse.then(
        () => 'résolue',
        (e: unknown) => `rejetée : ${e instanceof Error ? `Error: ${e.message}` : String(e)}`,
      ),
      plafond,
    ]);
  } finally {
    clearTimeout(minuterie);
  }
}
