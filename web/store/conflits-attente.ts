// Conflicts that must outlive the page. A collaborator's change that meets a newer row of the owner
// exists nowhere else once the host has handed it over: it waits in a meta row until the owner
// chooses, so a reload, a crash or a lock before the choice loses nothing.
import { baseLocale } from './base';
import { cleConflit } from './cotes-conflit';
import type { ConflitSync } from './paquet-sync';
import { estObjet } from '../valeurs';

export const CLE_CONFLITS_EN_ATTENTE = 'conflits_en_attente';


/** A stored entry read back: anything that is not a conflict's shape is left out. */
function lireConflit(v: unknown): ConflitSync | null {
  if (!estObjet(v) || typeof v.table !== 'string' || typeof v.id !== 'string') return null;
  if (!estObjet(v.local) || !estObjet(v.distant) || (v.source !== 'wifi' && v.source !== 'paquet')) return null;
  const c: ConflitSync = { table: v.table, id: v.id, local: v.local, distant: v.distant, source: v.source };
  if (v.stockee === 'distant') c.stockee = 'distant';
  if (v.enBase === true) c.enBase = true;
  if (estObjet(v.supprime)) {
    const { deleted_at, deleted_by } = v.supprime;
    c.supprime = {
      ...(typeof deleted_at === 'string' && { deleted_at }),
      ...(typeof deleted_by === 'string' && { deleted_by }),
    };
  }
  return c;
}

/** The stored waiting conflicts as they read; joins the caller's transaction. */
export async function lireConflitsEnAttente(): Promise<ConflitSync[]> {
  const ligne = await baseLocale.meta.get(CLE_CONFLITS_EN_ATTENTE);
  const valeur: unknown = ligne?.valeur;
  if (!Array.isArray(valeur)) return [];
  return valeur.map(lireConflit).filter((c): c is ConflitSync => c !== null);
}

/** The stored waiting conflicts, oldest first. */
export function lireConflitsStockes(): Promise<ConflitSync[]> {
  return baseLocale.transaction('r', baseLocale.meta, lireConflitsEnAttente);
}

/** Forgets a stored conflict, when it is one. Joins the caller's transaction. */
export async function oublierConflit(conflit: ConflitSync): Promise<void> {
  const cle = cleConflit(conflit);
  const liste = await lireConflitsEnAttente();
  const reste = liste.filter((c) => cleConflit(c) !== cle);
  if (reste.length !== liste.length) await baseLocale.meta.put({ cle: CLE_CONFLITS_EN_ATTENTE, valeur: reste });
}
