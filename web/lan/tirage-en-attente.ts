// Collaborators' changes pulled from the host but not yet written into the owner's database. A pull
// empties the host's log, so a change that fails to be written (disk full, storage refused) exists
// nowhere else: it waits here, in memory and in local storage, in its original order, and is written
// first by the next cycle, also after a reload of the page.
import { ecrireStockage, lireStockage } from './stockage';
import { estObjet } from '../valeurs';
import { type EntreeTirage, type ReponseTirage } from './types';

export const CLE_TIRAGE_EN_ATTENTE = 'zorvel-wifi-tirage-en-attente';

export interface TirageEnAttente {
  mutations: EntreeTirage[];
  /** The host's accounts not yet merged, or null. */
  comptes_maj: unknown[] | null;
  /** The host's invitations not yet merged, or null. */
  invitations_maj: unknown[] | null;
}

const tirageVide = (): TirageEnAttente => ({ mutations: [], comptes_maj: null, invitations_maj: null });

export function tirageEstVide(t: TirageEnAttente): boolean {
  return t.mutations.length === 0 && t.comptes_maj === null && t.invitations_maj === null;
}

/**
 * The waiting changes followed by a new pull: its entries go after those already waiting; its
 * account and invitation lists are the host's newer whole copies, so they replace waiting ones.
 */
export function ajouterTirage(attente: TirageEnAttente, tirage: ReponseTirage): TirageEnAttente {
  return {
    mutations: [...attente.mutations, ...(tirage.mutations ?? [])],
    comptes_maj: tirage.comptes_maj ? [...tirage.comptes_maj] : attente.comptes_maj,
    invitations_maj: tirage.invitations_maj ? [...tirage.invitations_maj] : attente.invitations_maj,
  };
}

/** The stored waiting changes; anything unreadable reads as nothing waiting. */
export function lireTirageEnAttente(): TirageEnAttente {
  const texte = lireStockage('local', CLE_TIRAGE_EN_ATTENTE);
  if (texte === null) return tirageVide();
  try {
    const v: unknown = JSON.parse(texte);
    if (!estObjet(v)) return tirageVide();
    return {
      mutations: Array.isArray(v.mutations) ? (v.mutations.filter(estObjet) as EntreeTirage[]) : [],
      comptes_maj: Array.isArray(v.comptes_maj) ? v.comptes_maj : null,
      invitations_maj: Array.isArray(v.invitations_maj) ? v.invitations_maj : null,
    };
  } catch {
    return tirageVide();
  }
}

/** Stores the waiting changes (removes the key when none wait). A refused write keeps the memory copy. */
export function ecrireTirageEnAttente(t: TirageEnAttente): void {
  ecrireStockage('local', CLE_TIRAGE_EN_ATTENTE, tirageEstVide(t) ? null : JSON.stringify(t));
}
