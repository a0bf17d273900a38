// The snapshot: the owner's whole shareable data as the LAN host serves it to collaborators. The
// module tables are most of it (megabytes for a large club): each table's text is kept from one push
// to the next and built again only once its rows may have changed, and a push sends only the tables
// whose text the host does not hold, naming the others (`tables_gardees`) by the text's token.
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { lireDonneesSnapshot } from '../store/lecteurs-lan';
import { aleatoireHex } from '../store';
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

/** The host checks expiry in milliseconds: each invitation carries `expire_le_ms`, null when unknown. */
function invitationsPourHote(liste: readonly unknown[]): Record<string, unknown>[] {
  return liste.filter(estObjet).map((inv) => {
    if (typeof inv.expire_le_ms === 'number' && Number.isFinite(inv.expire_le_ms)) return { ...inv };
    const ms = typeof inv.expire_le === 'string' ? Date.parse(inv.expire_le) : NaN;
    return { ...inv, expire_le_ms: Number.isFinite(ms) ? ms : null };
  });
}

const tablesModules = () => modulesMetier.map((m) => m.table);

/**
 * Each module table's text as this window last built it, and which of them the host holds. A text
 * serves again only while nothing says its rows may have changed: every committed write to the table
 * (this window's or another's, seen through the store), every change pulled for it (the host's copy
 * may differ from the owner's rows even when nothing was written), or anything unknown.
 */
export interface TablesPubliees {
  /** These tables' rows may have changed ('toutes': any table may have). */
  marquerModifiees(tables: readonly string[] | 'toutes'): void;
  /** What the host holds is unknown (a failed push): the next push sends every table. */
  oublierHote(): void;
}

interface EtatTables extends TablesPubliees {
  textes: Map<string, { texte: string; jeton: string }>;
  /** Table → the token of the text the host holds, as far as this window knows. */
  hote: Map<string, string>;
  modifiees: Set<string>;
}

export function creerTablesPubliees(): TablesPubliees {
  const etat: EtatTables = {
    textes: new Map(),
    hote: new Map(),
    modifiees: new Set(),
    marquerModifiees(tables) {
      if (tables === 'toutes') etat.textes.clear();
      else for (const t of tables) etat.modifiees.add(t);
    },
    oublierHote() {
      etat.hote.clear();
    },
  };
  return etat;
}

/** One push, ready to be sent. */
export interface Publication {
  /** The snapshot's JSON text. */
  texte: string;
  /** The invitations it carries, as the host will hold them. */
  invitations: Record<string, unknown>[];
  /** Some tables are kept by the host, not sent. */
  partielle: boolean;
  /** The host took it: it holds these texts now. */
  acceptee(): void;
}

/**
 * Reads what changed and builds the push: the small keys always, the rows of the tables whose text
 * may be stale, and of those the host does not hold. `complete`: every table's rows, none kept.
 */
export async function preparerPublication(
  sources: SourcesSnapshot,
  tables: TablesPubliees,
  complete = false,
): Promise<Publication> {
  const etat = tables as EtatTables;
  const noms = tablesModules();
  const aLire = noms.filter((t) => etat.modifiees.has(t) || !etat.textes.has(t));
  // Cleared before the read: a write committed during it marks its table again.
  for (const t of aLire) etat.modifiees.delete(t);
  let d: Awaited<ReturnType<typeof lireDonneesSnapshot>>;
  try {
    d = await lireDonneesSnapshot(aLire);
  } catch (e) {
    for (const t of aLire) etat.modifiees.add(t);
    throw e;
  }
  for (const t of aLire) etat.textes.set(t, { texte: JSON.stringify(d.tables[t] ?? []), jeton: aleatoireHex(8) });

  const textes = new Map(noms.map((t) => [t, etat.textes.get(t)!]));
  const envoyees = noms.filter((t) => complete || etat.hote.get(t) !== textes.get(t)!.jeton);
  const gardees = noms.filter((t) => !envoyees.includes(t));
  const invitations = invitationsPourHote(d.invitationsStockees ?? sources.listeInvitations);
  const tete = JSON.stringify({
    app_nom: identiteApplication.nom,
    app_version: identiteApplication.version,
    identifiant_paquet: identiteApplication.identifiantPaquet,
    structure: d.structureStockee ? { ...sources.structureParDefaut, ...d.structureStockee } : { ...sources.structureCourante },
    comptes: d.comptes,
    invitations,
  });
  const queue = JSON.stringify({
    tombstones: d.tombstones,
    jetons_tables: Object.fromEntries(envoyees.map((t) => [t, textes.get(t)!.jeton])),
    ...(gardees.length > 0 ? { tables_gardees: Object.fromEntries(gardees.map((t) => [t, etat.hote.get(t)!])) } : {}),
  });
  // The tables' texts go in as they are: a table of thousands of rows is not written again.
  const corps = envoyees.map((t) => `${JSON.stringify(t)}:${textes.get(t)!.texte}`).join(',');
  return {
    texte: `${tete.slice(0, -1)},"tables":{${corps}},${queue.slice(1)}`,
    invitations,
    partielle: gardees.length > 0,
    acceptee() {
      for (const t of envoyees) etat.hote.set(t, textes.get(t)!.jeton);
    },
  };
}

/** The whole snapshot as the JSON text the host commands take: every table read now and sent. */
export async function construireSnapshotWifi(sources: SourcesSnapshot): Promise<string> {
  return (await preparerPublication(sources, creerTablesPubliees(), true)).texte;
}
