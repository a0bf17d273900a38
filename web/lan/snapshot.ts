// The snapshot: the owner's whole shareable data as the LAN host serves it to collaborators.
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { lireDonneesSnapshot } from '../store/lecteurs-lan';
import type { LigneLibre, Tombstone } from '../store';
import { estObjet } from '../valeurs';

/** What the root holds and the snapshot falls back on when the database has nothing stored. */
export interface SourcesSnapshot {
  /** The settings every reader lays the stored row over. */
  structureParDefaut: Readonly<Record<string, unknown>>;
  /** The settings shown now, used when no settings row is stored. */
  structureCourante: Readonly<Record<string, unknown>>;
  /** The invitations shown now, used when the stored list is missing or not a list. */
  listeInvitations: readonly unknown[];
}

export interface SnapshotWifi {
  app_nom: string;
  app_version: string;
  identifiant_paquet: string;
  structure: Record<string, unknown>;
  comptes: LigneLibre[];
  invitations: Record<string, unknown>[];
  tables: Record<string, unknown[]>;
  tombstones: Tombstone[];
}

/** The host checks expiry in milliseconds: each invitation carries `expire_le_ms`, null when unknown. */
function invitationsPourHote(liste: readonly unknown[]): Record<string, unknown>[] {
  return liste.filter(estObjet).map((inv) => {
    if (typeof inv.expire_le_ms === 'number' && Number.isFinite(inv.expire_le_ms)) return { ...inv };
    const ms = typeof inv.expire_le === 'string' ? Date.parse(inv.expire_le) : NaN;
    return { ...inv, expire_le_ms: Number.isFinite(ms) ? ms : null };
  });
}

/** The snapshot as a value (the cycle remembers which invitations it carried). */
export async function construireObjetSnapshot(sources: SourcesSnapshot): Promise<SnapshotWifi> {
  const d = await lireDonneesSnapshot(modulesMetier.map((m) => m.table));
  return {
    app_nom: identiteApplication.nom,
    app_version: identiteApplication.version,
    identifiant_paquet: identiteApplication.identifiantPaquet,
    structure: d.structureStockee
      ? { ...sources.structureParDefaut, ...d.structureStockee }
      : { ...sources.structureCourante },
    comptes: d.comptes,
    invitations: invitationsPourHote(d.invitationsStockees ?? sources.listeInvitations),
    tables: d.tables,
    tombstones: d.tombstones,
  };
}

/** The snapshot as the JSON text the host commands take. */
export async function construireSnapshotWifi(sources: SourcesSnapshot): Promise<string> {
  return JSON.stringify(await construireObjetSnapshot(sources));
}
