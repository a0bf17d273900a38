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
import { garderConflit } from './conflits-attente';
import { ligneAbsente } from './cotes-conflit';
import type { ConflitSync } from './paquet-sync';
import { isoMaintenant, type FicheStockee } from './types';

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
  avant?: (stockee: FicheStockee | undefined) => Promise<A | null>;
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
    const arret = avant ? await avant(stockee) : null;
    if (arret !== null) return { arrete: true, arret };

    // A version stored as text ("7") or with a fraction still counts: reading it as 0 would send the
    // record back to version 1, below a collaborator's stale copy.
    const version = lireVersion(stockee?.version_enregistrement) + 1;
    const ligne: FicheStockee = {
      ...stockee,
      ...fiche,
      id,
      op_uuid: opUuid,
      version_enregistrement: version,
      cree_le: typeof stockee?.cree_le === 'string' ? stockee.cree_le : maintenant,
      modifie_le: maintenant,
      est_formation: externe ? stockee?.est_formation === true : formation,
    };
    if (externe) {
      // "Effacer les exemples" deletes samples without a tombstone: a change from elsewhere may make a
      // sample an ordinary record (as an edit here does) but never the reverse.
      ligne.est_exemple = stockee?.est_exemple === true && (fiche.est_exemple === undefined || lireDrapeau(fiche.est_exemple));
    }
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
      const { entree, ancre } = entreeApres(fin, utilisateur, action, `${nomTable}:${id}`, `version=${version}`);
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

/** A stored row's version as the screens count it: 1 when missing or unreadable. */
export const versionStockee = (ligne: Readonly<Record<string, unknown>>): number =>
  lireVersion(ligne.version_enregistrement) || 1;

/**
 * What a write checked against the version it started from answers: the row stored now, or none
 * when the record was deleted since the form opened.
 */
export type IssueEcritureVerifiee = { ok: true; fiche: FicheStockee } | { ok: false; stockee: FicheStockee | undefined };

/**
 * `enregistrerFiche` for an edit that started from `versionBase` of a stored record: when the stored
 * row has another version now (someone else's change landed while the form was open), or is gone (a
 * deletion landed), nothing is written and the stored row, or none, comes back for the user to
 * choose. Saving over a deletion would bring the record back without anyone having chosen to.
 */
export async function enregistrerFicheDepuisVersion(
  nomTable: string,
  fiche: Readonly<Record<string, unknown>>,
  utilisateur: string,
  formation: boolean,
  versionBase: number,
): Promise<IssueEcritureVerifiee> {
  const r = await ecrire<{ stockee: FicheStockee | undefined }>(nomTable, fiche, utilisateur, {
    formation,
    externe: false,
    avant: async (stockee) => (!stockee || versionStockee(stockee) !== versionBase ? { stockee } : null),
  });
  return r.arrete ? { ok: false, stockee: r.arret.stockee } : { ok: true, fiche: r.ligne };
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

function ecrireExterne<A>(
  nomTable: string,
  brut: unknown,
  utilisateur: string,
  avant?: OptionsEcriture<A>['avant'],
): Promise<IssueEcriture<A>> {
  if (typeof brut !== 'object' || brut === null || Array.isArray(brut)) {
    return Promise.reject(new Error("Fiche reçue illisible : ce n'est pas un enregistrement."));
  }
  const fiche = brut as Record<string, unknown>;
  const sansId = fiche.id === undefined || fiche.id === null || fiche.id === '';
  const id = sansId ? undefined : lireIdExterne(fiche.id);
  if (id === null) return Promise.reject(new Error('Fiche reçue illisible : identifiant invalide.'));
  return ecrire(nomTable, { ...fiche, id }, utilisateur, { formation: false, externe: true, avant });
}

/** What applying a collaborator's pulled change answers. */
export type IssueFicheTiree = { ok: true; fiche: FicheStockee } | { ok: false; conflit: ConflitSync };

/**
 * Applies a collaborator's change pulled from the host, made from `versionBase` of the record (the
 * host checked it against its last copy of the owner's data only). When the owner's row is newer
 * than that base, the owner changed it since: nothing is written, and the change waits as a
 * conflict (the owner's row "local", the collaborator's "distant") stored in the same transaction,
 * since the host has already handed it over and keeps no copy. A base of null is not checked.
 */
export async function appliquerFicheTiree(
  nomTable: string,
  brut: unknown,
  utilisateur: string,
  versionBase: number | null,
): Promise<IssueFicheTiree> {
  const r = await ecrireExterne<ConflitSync>(nomTable, brut, utilisateur, async (stockee) => {
    if (!stockee || versionBase === null || versionStockee(stockee) <= versionBase) return null;
    const conflit: ConflitSync = {
      table: nomTable,
      id: String(stockee.id),
      local: stockee,
      distant: brut as Record<string, unknown>,
      source: 'wifi',
      enBase: true,
    };
    await garderConflit(conflit);
    return conflit;
  });
  return r.arrete ? { ok: false, conflit: r.arret } : { ok: true, fiche: r.ligne };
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
  const nouvelles = ids.map((id) => ({ table: nomTable, id, deleted_at, deleted_by: String(utilisateur) }));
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

/** What applying a collaborator's pulled deletion answers. */
type IssueSuppressionTiree = { ok: true } | { ok: false; conflit: ConflitSync };

/**
 * Applies a collaborator's deletion pulled from the host, made while the collaborator saw
 * `versionBase` of the record. When the owner's row is newer than that, the owner (or a change
 * pulled before) edited it since: deleting would lose that edit unseen, so nothing is deleted and
 * the deletion waits as a conflict (the owner's row "local", an empty "distant") stored in the same
 * transaction. An unknown base (an entry from an older host, or about a row the host did not hold)
 * cannot show the edit was seen: a stored row then waits as a conflict too. A record already gone
 * just gets its tombstone.
 */
export async function appliquerSuppressionTiree(
  nomTable: string,
  id: string,
  utilisateur: string,
  versionBase: number | null,
): Promise<IssueSuppressionTiree> {
  const table = baseLocale.tableModule(nomTable);
  return baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async (): Promise<IssueSuppressionTiree> => {
    const { stockee } = await lireLigneStockee(table, id);
    if (stockee && (versionBase === null || versionStockee(stockee) > versionBase)) {
      const conflit: ConflitSync = { table: nomTable, id, local: stockee, distant: ligneAbsente(id), source: 'wifi', enBase: true };
      await garderConflit(conflit);
      return { ok: false, conflit };
    }
    await effacerAvecTombstones(nomTable, [id], utilisateur);
    await journaliser(utilisateur, 'SUPPRESSION_GROUPEE', nomTable, 'nb=1');
    return { ok: true };
  });
}
