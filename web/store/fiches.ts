// The two writers of module records. Each runs in one read-write transaction over the module table,
// the journal and the meta rows: the record, its tombstone change and its journal entry commit
// together or not at all.
import type { Table } from 'dexie';
import { uuidV4 } from './aleatoire';
import { baseLocale } from './base';
import { annoncerEcritures, ecrireEtValider, type Ecriture } from './ecriture-groupee';
import { entreeApres, journaliser, lireFinDeChaine } from './journal';
import { CLE_TOMBSTONES, cleTombstone, fusionnerListes, lireListeStockee } from './tombstones';
import { cleNumeriqueHeritee, lireDrapeau, lireIdExterne, lireVersion } from './externe';
import { opDeLigne } from './regles-identite';
import type { SuppressionConnue } from './paquet-sync';
import { isoMaintenant, type FicheStockee, type Tombstone } from './types';

const texteOuNouveau = (v: unknown): string =>
  v === undefined || v === null || String(v) === '' ? uuidV4() : String(v);

interface OptionsEcriture<A> {
  formation: boolean;
  /** A change made elsewhere (a collaborator, a file): it cannot turn a stored row into a sample. */
  externe: boolean;
  /**
   * Runs in the transaction once the stored row is read (and is not this very write seen again): a
   * value it answers stops the write and is the result, so a check of the stored version and what
   * it leaves behind commit together.
   */
  avant?: (stockee: FicheStockee | undefined, tombstones: readonly Tombstone[] | null) => Promise<A | null>;
}

/** The row written, or what stopped the write before it stored anything. */
type IssueEcriture<A> = { arrete: false; ligne: FicheStockee } | { arrete: true; arret: A };

/**
 * The stored row with this id, also when an older version left it under the number its id spells
 * ("5" stored as 5): the row and the key to remove once it is written back under its text id.
 */
export async function lireLigneStockee(
  table: Table<FicheStockee, string>,
  id: string,
): Promise<{ stockee: FicheStockee | undefined; cleHeritee: number | null }> {
  const cle = cleNumeriqueHeritee(id);
  const [parTexte, parNombre] = await Promise.all([
    table.get(id),
    cle === null ? undefined : (table as unknown as Table<FicheStockee, number>).get(cle),
  ]);
  if (parTexte !== undefined || parNombre === undefined) return { stockee: parTexte, cleHeritee: null };
  return { stockee: parNombre, cleHeritee: cle };
}

/**
 * The row a write stores over `stockee`: the stored fields overlaid by the given ones, the id and
 * op_uuid of the write, the next version, the creation time kept, `modifie_le` now. A change from
 * elsewhere keeps the stored row's training flag and may make a sample an ordinary record, never
 * the reverse ("Effacer les exemples" deletes samples without a tombstone).
 */
export function construireLigne(
  stockee: FicheStockee | undefined,
  fiche: Readonly<Record<string, unknown>>,
  o: { id: string; opUuid: string; maintenant: string; formation: boolean; externe: boolean },
): FicheStockee {
  // A version stored as text ("7") or with a fraction still counts: reading it as 0 would send the
  // record back to version 1, below a collaborator's stale copy.
  const version = lireVersion(stockee?.version_enregistrement) + 1;
  const ligne: FicheStockee = {
    ...stockee,
    ...fiche,
    id: o.id,
    op_uuid: o.opUuid,
    version_enregistrement: version,
    cree_le: typeof stockee?.cree_le === 'string' ? stockee.cree_le : o.maintenant,
    modifie_le: o.maintenant,
    est_formation: o.externe ? stockee?.est_formation === true : o.formation,
  };
  if (o.externe) ligne.est_exemple = stockee?.est_exemple === true && (fiche.est_exemple === undefined || lireDrapeau(fiche.est_exemple));
  return ligne;
}

async function ecrire<A = never>(
  nomTable: string,
  fiche: Readonly<Record<string, unknown>>,
  utilisateur: string,
  { formation, externe, avant }: OptionsEcriture<A>,
): Promise<IssueEcriture<A>> {
  const table = baseLocale.tableModule(nomTable);
  const maintenant = isoMaintenant();
  const id = texteOuNouveau(fiche.id);
  const opUuid = texteOuNouveau(fiche.op_uuid);

  let aAnnoncer: Ecriture[] | null = null;
  const resultat = await baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async (): Promise<IssueEcriture<A>> => {
    // Reads go out together, then writes go out together with the commit: each round trip to the
    // database costs more than the work between them, and the transaction keeps them in order.
    const [{ stockee, cleHeritee }, liste, fin] = await Promise.all([
      lireLigneStockee(table, id),
      formation ? null : lireListeStockee(),
      formation ? null : lireFinDeChaine(),
    ]);
    if (stockee && stockee.op_uuid === opUuid) return { arrete: false, ligne: stockee };
    const arret = avant ? await avant(stockee, liste) : null;
    if (arret !== null) return { arrete: true, arret };

    const ligne = construireLigne(stockee, fiche, { id, opUuid, maintenant, formation, externe });
    const ecritures: Ecriture[] = [{ table: nomTable, put: ligne }];
    if (cleHeritee !== null) ecritures.push({ table: nomTable, supprimer: cleHeritee });
    if (fin) {
      // The record lives again here, so a deletion mark for it must not travel on.
      const cle = cleTombstone({ table: nomTable, id });
      if (liste && liste.some((t) => t && cleTombstone(t) === cle)) {
        const reste = liste.filter((t) => !(t && cleTombstone(t) === cle));
        ecritures.push({ table: 'meta', put: { cle: CLE_TOMBSTONES, valeur: reste } });
      }
      const action = stockee ? 'MODIFICATION' : 'CREATION';
      const { entree, ancre } = entreeApres(fin, utilisateur, action, `${nomTable}:${id}`, `version=${ligne.version_enregistrement}`);
      ecritures.push({ table: 'journal', add: entree });
      if (ancre) ecritures.push({ table: 'meta', put: ancre });
    }
    if (await ecrireEtValider(ecritures)) aAnnoncer = ecritures;
    return { arrete: false, ligne };
  });
  if (aAnnoncer) annoncerEcritures(aAnnoncer);
  return resultat;
}

/**
 * Creates or updates a record from this device's screens. A record carrying the stored row's op_uuid
 * is the same write seen again (a retried pull, a double click) and returns the stored row untouched.
 */
export function enregistrerFiche(
  nomTable: string,
  fiche: Readonly<Record<string, unknown>>,
  utilisateur: string,
  formation = false,
): Promise<FicheStockee> {
  return ecrire<never>(nomTable, fiche, utilisateur, { formation, externe: false }).then(ligneEcrite);
}

const ligneEcrite = (r: IssueEcriture<never>): FicheStockee => (r.arrete ? r.arret : r.ligne);

/**
 * What a write checked against the row it started from answers: the row stored now, or none when
 * the record was deleted since the form opened (with who deleted it, when its tombstone says).
 */
export type IssueEcritureVerifiee =
  | { ok: true; fiche: FicheStockee }
  | { ok: false; stockee: FicheStockee | undefined; tombstone?: SuppressionConnue };

/**
 * `enregistrerFiche` for an edit of the stored row whose op_uuid is `opBase` (the row its form
 * opened on): when the stored row is another write now (someone else's change landed while the form
 * was open, a restore put an older row back), or is gone (a deletion landed), nothing is written and
 * the stored row, or none, comes back for the user to choose. Saving over a deletion would bring the
 * record back without anyone having chosen to. Version numbers are not compared: they come back.
 */
export async function enregistrerFicheDepuisLigne(
  nomTable: string,
  fiche: Readonly<Record<string, unknown>>,
  utilisateur: string,
  formation: boolean,
  opBase: string,
): Promise<IssueEcritureVerifiee> {
  const id = String(fiche.id ?? '');
  const r = await ecrire<Extract<IssueEcritureVerifiee, { ok: false }>>(nomTable, fiche, utilisateur, {
    formation,
    externe: false,
    avant: async (stockee, tombstones) => {
      if (stockee && opDeLigne(stockee) === opBase) return null;
      const t = stockee ? undefined : tombstones?.find((x) => x && x.table === nomTable && x.id === id);
      return t ? { ok: false, stockee, tombstone: suppressionConnue(t) } : { ok: false, stockee };
    },
  });
  return r.arrete ? r.arret : { ok: true, fiche: r.ligne };
}

/** What a tombstone says of its deletion: who and when, each when it says it. */
export function suppressionConnue(t: Pick<Tombstone, 'deleted_at' | 'deleted_by'>): SuppressionConnue {
  return {
    ...(typeof t.deleted_at === 'string' && t.deleted_at !== '' && { deleted_at: t.deleted_at }),
    ...(typeof t.deleted_by === 'string' && t.deleted_by !== '' && { deleted_by: t.deleted_by }),
  };
}

/**
 * Applies a change made elsewhere (a collaborator's change pulled from the host, a CSV line) with the
 * same versions, op_uuid idempotence, tombstone upkeep and journal entry as `enregistrerFiche`. The
 * change is read first: it must be an object, and an id it carries must be text or a number. The
 * stored row's flags hold: a change never marks a record as a sample or a training record, nor turns
 * a training record into a real one; a new record from elsewhere is a real record.
 */
export function enregistrerFicheExterne(nomTable: string, brut: unknown, utilisateur: string): Promise<FicheStockee> {
  return ecrireExterne<never>(nomTable, brut, utilisateur).then(ligneEcrite);
}

function ecrireExterne<A>(nomTable: string, brut: unknown, utilisateur: string): Promise<IssueEcriture<A>> {
  if (typeof brut !== 'object' || brut === null || Array.isArray(brut)) {
    return Promise.reject(new Error("Fiche reçue illisible : ce n'est pas un enregistrement."));
  }
  const fiche = brut as Record<string, unknown>;
  const sansId = fiche.id === undefined || fiche.id === null || fiche.id === '';
  const id = sansId ? undefined : lireIdExterne(fiche.id);
  if (id === null) return Promise.reject(new Error('Fiche reçue illisible : identifiant invalide.'));
  return ecrire(nomTable, { ...fiche, id }, utilisateur, { formation: false, externe: true });
}

/**
 * Removes rows and leaves a tombstone for each id given, present or not; a legacy row kept under the
 * number its id spells goes too. Joins the caller's transaction over the table and the meta rows.
 */
export async function effacerAvecTombstones(nomTable: string, ids: readonly string[], utilisateur: string): Promise<void> {
  const table = baseLocale.tableModule(nomTable);
  const cles: (string | number)[] = [...ids];
  for (const t of ids) {
    const n = cleNumeriqueHeritee(t);
    if (n !== null) cles.push(n);
  }
  await table.bulkDelete(cles as string[]);
  const deleted_at = isoMaintenant();
  // Each deletion gets an identity of its own, which a choice to bring the record back names.
  const nouvelles = ids.map((id) => ({ table: nomTable, id, deleted_at, deleted_by: String(utilisateur), op_uuid: uuidV4() }));
  await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: fusionnerListes((await lireListeStockee()) ?? [], nouvelles) });
}

/** Removes the deletion mark of a record that lives again. Joins the caller's transaction over the meta rows. */
export async function retirerTombstone(nomTable: string, id: string): Promise<void> {
  const liste = await lireListeStockee();
  const cle = cleTombstone({ table: nomTable, id });
  if (!liste || !liste.some((t) => t && cleTombstone(t) === cle)) return;
  await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: liste.filter((t) => !(t && cleTombstone(t) === cle)) });
}

/** Deletes records by id and leaves a tombstone for each id given, present or not. */
export async function supprimerFiches(
  nomTable: string,
  ids: readonly unknown[],
  utilisateur: string,
): Promise<number> {
  const table = baseLocale.tableModule(nomTable);
  if (ids.length === 0) return 0;
  await baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async () => {
    await effacerAvecTombstones(nomTable, ids.map((i) => String(i)), utilisateur);
    await journaliser(utilisateur, 'SUPPRESSION_GROUPEE', nomTable, `nb=${ids.length}`);
  });
  return ids.length;
}
