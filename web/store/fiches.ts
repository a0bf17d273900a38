// The two writers of module records. Each runs in one read-write transaction over the module table,
// the journal and the meta rows: the record, its tombstone change and its journal entry commit
// together or not at all.
import { uuidV4 } from './aleatoire';
import { baseLocale } from './base';
import { ajouterApres, journaliser, lireDerniereEntree } from './journal';
import { CLE_TOMBSTONES, cleTombstone, fusionnerListes, lireListeStockee } from './tombstones';
import { isoMaintenant, type FicheStockee } from './types';

const texteOuNouveau = (v: unknown): string =>
  v === undefined || v === null || String(v) === '' ? uuidV4() : String(v);

function versionStockee(ligne: FicheStockee | undefined): number {
  const v = ligne?.version_enregistrement;
  return typeof v === 'number' && Number.isInteger(v) && v > 0 ? v : 0;
}

/**
 * Creates or updates a record. A record carrying the stored row's op_uuid is the same write seen
 * again (a retried pull, a double click) and returns the stored row untouched.
 */
export async function enregistrerFiche(
  nomTable: string,
  fiche: Readonly<Record<string, unknown>>,
  utilisateur: string,
  formation = false,
): Promise<FicheStockee> {
  const table = baseLocale.tableModule(nomTable);
  const maintenant = isoMaintenant();
  const id = texteOuNouveau(fiche.id);
  const opUuid = texteOuNouveau(fiche.op_uuid);

  return baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async () => {
    // Reads go out together and writes go out together: each round trip to the database costs more
    // than the work between them, and the transaction keeps them in order.
    const [stockee, liste, dernier] = await Promise.all([
      table.get(id),
      formation ? null : lireListeStockee(),
      formation ? undefined : lireDerniereEntree(),
    ]);
    if (stockee && stockee.op_uuid === opUuid) return stockee;

    const version = versionStockee(stockee) + 1;
    const ligne: FicheStockee = {
      ...stockee,
      ...fiche,
      id,
      op_uuid: opUuid,
      version_enregistrement: version,
      cree_le: typeof stockee?.cree_le === 'string' ? stockee.cree_le : maintenant,
      modifie_le: maintenant,
      est_formation: formation,
    };
    const ecritures: Promise<unknown>[] = [table.put(ligne)];

    if (!formation) {
      // The record lives again here, so a deletion mark for it must not travel on.
      const cle = cleTombstone({ table: nomTable, id });
      if (liste && liste.some((t) => t && cleTombstone(t) === cle)) {
        const reste = liste.filter((t) => !(t && cleTombstone(t) === cle));
        ecritures.push(baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: reste }));
      }
      const action = stockee ? 'MODIFICATION' : 'CREATION';
      ecritures.push(ajouterApres(dernier, utilisateur, action, `${nomTable}:${id}`, `version=${version}`));
    }
    await Promise.all(ecritures);
    return ligne;
  });
}

/** Deletes records by id and leaves a tombstone for each id given, present or not. */
export async function supprimerFiches(
  nomTable: string,
  ids: readonly unknown[],
  utilisateur: string,
): Promise<number> {
  const table = baseLocale.tableModule(nomTable);
  if (ids.length === 0) return 0;
  const maintenant = isoMaintenant();
  const textes = ids.map((i) => String(i));

  await baseLocale.transaction('rw', [table, baseLocale.journal, baseLocale.meta], async () => {
    await table.bulkDelete(textes);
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
