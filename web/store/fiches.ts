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
import { isoMaintenant, type FicheStockee } from './types';

const texteOuNouveau = (v: unknown): string =>
  v === undefined || v === null || String(v) === '' ? uuidV4() : String(v);

interface OptionsEcriture {
  formation: boolean;
  /** A change made elsewhere (a collaborator, a file): it cannot turn a stored row into a sample. */
  externe: boolean;
}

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

async function ecrire(
  nomTable: string,
  fiche: Readonly<Record<string, unknown>>,
  utilisateur: string,
  { formation, externe }: OptionsEcriture,
): Promise<FicheStockee> {
  const table = baseLocale.tableModule(nomTable);
  const maintenant = isoMaintenant();
  const id = texteOuNouveau(fiche.id);
  const opUuid = texteOuNouveau(fiche.op_uuid);

  let aAnnoncer: Ecriture[] | null = null;
  const resultat = await baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async () => {
    // Reads go out together, then writes go out together with the commit: each round trip to the
    // database costs more than the work between them, and the transaction keeps them in order.
    const [{ stockee, cleHeritee }, liste, fin] = await Promise.all([
      lireLigneStockee(table, id),
      formation ? null : lireListeStockee(),
      formation ? null : lireFinDeChaine(),
    ]);
    if (stockee && stockee.op_uuid === opUuid) return stockee;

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
    return ligne;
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
  return ecrire(nomTable, fiche, utilisateur, { formation, externe: false });
}

/**
 * Applies a change made elsewhere (a collaborator's change pulled from the host, a CSV line) with the
 * same versions, op_uuid idempotence, tombstone upkeep and journal entry as `enregistrerFiche`. The
 * change is read first: it must be an object, and an id it carries must be text or a number. The
 * stored row's flags hold: a change never marks a record as a sample or a training record, nor turns
 * a training record into a real one; a new record from elsewhere is a real record.
 */
export function enregistrerFicheExterne(nomTable: string, brut: unknown, utilisateur: string): Promise<FicheStockee> {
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
 * Deletes records by id and leaves a tombstone for each id given, present or not. A legacy row kept
 * under the number its id spells is deleted too.
 */
export async function supprimerFiches(
  nomTable: string,
  ids: readonly unknown[],
  utilisateur: string,
): Promise<number> {
  const table = baseLocale.tableModule(nomTable);
  if (ids.length === 0) return 0;
  const maintenant = isoMaintenant();
  const textes = ids.map((i) => String(i));
  const cles: (string | number)[] = [...textes];
  for (const t of textes) {
    const n = cleNumeriqueHeritee(t);
    if (n !== null) cles.push(n);
  }

  await baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async () => {
    await table.bulkDelete(cles as string[]);
    const nouvelles = textes.map((id) => ({
      table: nomTable,
      id,
      deleted_at: maintenant,
      deleted_by: String(utilisateur),
    }));
    const liste = fusionnerListes((await lireListeStockee()) ?? [], nouvelles);
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: liste });
    await journaliser(utilisateur, 'SUPPRESSION_GROUPEE', nomTable, `nb=${ids.length}`);
  });
  return ids.length;
}
