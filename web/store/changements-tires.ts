// Collaborators' changes handed over by the LAN host, written into the owner's database a batch at a
// time: the rows, their tombstone changes, one journal entry each (chained in the transaction) and
// the conflicts they raise commit together or not at all. The host keeps the batch until the owner
// confirms it after the commit, so a batch whose confirmation was lost (a crash, a closed window)
// comes again. A change seen again is written no second time: its row carries its op_uuid, or the
// owner remembers having decided it (meta row "tirage_ecrit") until the host has it confirmed. The
// second way matters when a later change of the same person superseded it: read against that row,
// the first change would look made from another row, a false conflict; and for a change held as a
// conflict, which the owner may have settled before the host hands it over again.
import type { Table } from 'dexie';
import { baseLocale } from './base';
import { cleConflit, ligneAbsente } from './cotes-conflit';
import { annoncerEcritures, ecrireEtValider, type Ecriture } from './ecriture-groupee';
import { cleNumeriqueHeritee } from './externe';
import { construireLigne, suppressionConnue } from './fiches';
import { entreeApres, finApres, lireFinDeChaine, type ActionJournal, type FinDeChaine } from './journal';
import type { ConflitSync } from './paquet-sync';
import { decisionEcriture, decisionSuppression, type BaseChangement } from './regles-identite';
import { CLE_TOMBSTONES, cleTombstone, fusionnerListes, lireListeStockee, MAX_TOMBSTONES } from './tombstones';
import { isoMaintenant, type FicheStockee, type Tombstone } from './types';
import { CLE_CONFLITS_EN_ATTENTE, lireConflitsEnAttente } from './conflits-attente';

/**
 * One pulled change, read: its table is a module table, its record an object with a text id; the
 * host's `numero` of its entry, when the host numbers them.
 */
export type ChangementTire = { table: string; op_uuid: string; utilisateur: string; base: BaseChangement; numero?: number } & (
  | { type: 'upsert'; record: Readonly<Record<string, unknown>> & { id: string } }
  | { type: 'delete'; id: string }
);

/** The meta row of changes decided (written or held as conflicts) whose confirmation the host may not have received: [numero, op_uuid]. */
export const CLE_TIRAGE_ECRIT = 'tirage_ecrit';

async function lireTirageEcrit(): Promise<[number, string][]> {
  const v: unknown = (await baseLocale.meta.get(CLE_TIRAGE_ECRIT))?.valeur;
  if (!Array.isArray(v)) return [];
  return v.filter((p): p is [number, string] => Array.isArray(p) && typeof p[0] === 'number' && typeof p[1] === 'string');
}

export interface BilanChangements {
  /** Changes written now (those already stored are not counted). */
  ecrits: number;
  /** Changes that met a row moved or deleted since they were made: stored, for the dialog. */
  conflits: ConflitSync[];
}

interface LigneLue {
  ligne: FicheStockee | undefined;
  /** The number a legacy row is still stored under ("5" kept as 5), to remove once it is written back. */
  cleHeritee: number | null;
}

const cleLigne = (table: string, id: string) => `${table}|${id}`;

/** Every row the batch names, read in one go per table (legacy numeric keys included). */
async function lireLignes(changements: readonly ChangementTire[]): Promise<Map<string, LigneLue>> {
  const idsParTable = new Map<string, Set<string>>();
  for (const c of changements) {
    const id = c.type === 'upsert' ? c.record.id : c.id;
    (idsParTable.get(c.table) ?? idsParTable.set(c.table, new Set()).get(c.table)!).add(id);
  }
  const lues = new Map<string, LigneLue>();
  await Promise.all(
    [...idsParTable].map(async ([table, ensemble]) => {
      const ids = [...ensemble];
      const numeriques = ids.map(cleNumeriqueHeritee);
      const cles = [...ids, ...numeriques.filter((n): n is number => n !== null)];
      const t = baseLocale.tableModule(table) as unknown as Table<FicheStockee, string | number>;
      const lignes = await t.bulkGet(cles);
      let k = ids.length;
      ids.forEach((id, i) => {
        const parTexte = lignes[i];
        const n = numeriques[i];
        const parNombre = n === null ? undefined : lignes[k++];
        lues.set(
          cleLigne(table, id),
          parTexte !== undefined || parNombre === undefined ? { ligne: parTexte, cleHeritee: null } : { ligne: parNombre, cleHeritee: n },
        );
      });
    }),
  );
  return lues;
}

/**
 * Writes `changements` in their order, in one read-write transaction over their tables, the journal
 * and the meta rows. Each is decided by the identity rule (or the number rule when it names no
 * `base_op`) against the row as stored, or as an earlier change of the batch left it. `plancher` is
 * the lowest `numero` the host hands over in this pull: everything below it was confirmed, so it
 * will never come again and need not be remembered. Rejects when the database fails: nothing of
 * the batch is then written.
 */
export async function appliquerChangementsTires(changements: readonly ChangementTire[], plancher: number | null = null): Promise<BilanChangements> {
  if (changements.length === 0) return { ecrits: 0, conflits: [] };
  const tables = [...new Set(changements.map((c) => c.table))].map((t) => baseLocale.tableModule(t));
  let aAnnoncer: Ecriture[] | null = null;
  const bilan = await baseLocale.transaction('rw', [...tables, baseLocale.journal, baseLocale.meta], async (): Promise<BilanChangements> => {
    const [lignes, listeLue, finLue, conflitsStockes, ecritsLus] = await Promise.all([
      lireLignes(changements),
      lireListeStockee(),
      lireFinDeChaine(),
      lireConflitsEnAttente(),
      lireTirageEcrit(),
    ]);
    const ecritsAvant = plancher === null ? ecritsLus : ecritsLus.filter(([n]) => n >= plancher);
    const dejaEcrits = new Set(ecritsAvant.map(([, op]) => op));
    const ecritsMaintenant: [number, string][] = [];
    const maintenant = isoMaintenant();
    let fin: FinDeChaine = finLue;
    let ancre: Ecriture | null = null;
    // A stored value that is not a list is left alone by writes and replaced by deletions, as the
    // single writers do.
    let tombstones: Map<string, Tombstone> | null = listeLue ? new Map(fusionnerListes(listeLue, []).map((t) => [cleTombstone(t), t])) : null;
    let tombstonesModifiees = false;
    const ecritures: Ecriture[] = [];
    const conflits: ConflitSync[] = [];
    let ecrits = 0;

    // A change decided here, written or held as a conflict, is not decided again when the host hands
    // it over again: a conflict the owner settled meanwhile would come back as a new question.
    const retenir = (c: ChangementTire) => {
      if (c.numero !== undefined && c.op_uuid !== '') ecritsMaintenant.push([c.numero, c.op_uuid]);
    };
    const journaliser = (utilisateur: string, action: ActionJournal, cible: string, details: string) => {
      const { entree, ancre: a } = entreeApres(fin, utilisateur, action, cible, details);
      ecritures.push({ table: 'journal', add: entree });
      if (a) ancre = { table: 'meta', put: a };
      fin = finApres(fin, entree);
    };

    for (const c of changements) {
      if (c.op_uuid !== '' && dejaEcrits.has(c.op_uuid)) continue;
      const id = c.type === 'upsert' ? c.record.id : c.id;
      const cle = cleLigne(c.table, id);
      const lue = lignes.get(cle) ?? { ligne: undefined, cleHeritee: null };
      const stockee = lue.ligne;
      const tombstone = tombstones?.get(cle);

      if (c.type === 'upsert') {
        const decision = decisionEcriture(stockee, c.op_uuid, c.base, tombstone);
        if (decision === 'deja') continue;
        if (decision === 'conflit') {
          conflits.push(
            stockee
              ? { table: c.table, id, local: stockee, distant: c.record, source: 'wifi', enBase: true }
              : {
                  table: c.table,
                  id,
                  local: ligneAbsente(id),
                  distant: c.record,
                  source: 'wifi',
                  enBase: true,
                  ...(tombstone && { supprime: suppressionConnue(tombstone) }),
                },
          );
          retenir(c);
          continue;
        }
        const ligne = construireLigne(stockee, c.record, { id, opUuid: c.op_uuid, maintenant, formation: false, externe: true });
        ecritures.push({ table: c.table, put: ligne });
        if (lue.cleHeritee !== null) ecritures.push({ table: c.table, supprimer: lue.cleHeritee });
        lignes.set(cle, { ligne, cleHeritee: null });
        // The record lives again here, so a deletion mark for it must not travel on.
        if (tombstones && tombstone) {
          tombstones.delete(cle);
          tombstonesModifiees = true;
        }
        journaliser(c.utilisateur, stockee ? 'MODIFICATION' : 'CREATION', `${c.table}:${id}`, `version=${ligne.version_enregistrement}`);
        retenir(c);
        ecrits++;
        continue;
      }

      const decision = decisionSuppression(stockee, tombstone !== undefined, c.base);
      if (decision === 'deja') continue;
      if (decision === 'conflit' && stockee) {
        // The owner (or a change pulled before) edited the record since the collaborator saw it:
        // deleting would lose that edit unseen.
        conflits.push({
          table: c.table,
          id,
          local: stockee,
          distant: ligneAbsente(id, c.op_uuid),
          source: 'wifi',
          enBase: true,
          supprime: { deleted_by: c.utilisateur },
        });
        retenir(c);
        continue;
      }
      if (stockee) {
        ecritures.push({ table: c.table, supprimer: id });
        if (lue.cleHeritee !== null) ecritures.push({ table: c.table, supprimer: lue.cleHeritee });
      }
      lignes.set(cle, { ligne: undefined, cleHeritee: null });
      tombstones ??= new Map();
      // A pair already marked keeps its place in the list and takes the new content; the deletion's
      // op_uuid is the mark's identity, as on the host.
      tombstones.set(cle, { table: c.table, id, deleted_at: maintenant, deleted_by: c.utilisateur, ...(c.op_uuid !== '' && { op_uuid: c.op_uuid }) });
      tombstonesModifiees = true;
      journaliser(c.utilisateur, 'SUPPRESSION_GROUPEE', c.table, 'nb=1');
      retenir(c);
      ecrits++;
    }

    if (ecritsMaintenant.length > 0 || ecritsAvant.length !== ecritsLus.length) {
      ecritures.push({ table: 'meta', put: { cle: CLE_TIRAGE_ECRIT, valeur: [...ecritsAvant, ...ecritsMaintenant] } });
    }

    if (tombstonesModifiees && tombstones) {
      ecritures.push({ table: 'meta', put: { cle: CLE_TOMBSTONES, valeur: [...tombstones.values()].slice(-MAX_TOMBSTONES) } });
    }
    if (conflits.length > 0) {
      // The host no longer offers a confirmed change: its conflict is kept here until a person chooses.
      const cles = new Set(conflits.map(cleConflit));
      ecritures.push({
        table: 'meta',
        put: { cle: CLE_CONFLITS_EN_ATTENTE, valeur: [...conflitsStockes.filter((x) => !cles.has(cleConflit(x))), ...conflits] },
      });
    }
    if (ancre) ecritures.push(ancre);
    if (ecritures.length > 0 && (await ecrireEtValider(ecritures))) aAnnoncer = ecritures;
    return { ecrits, conflits };
  });
  if (aAnnoncer) annoncerEcritures(aAnnoncer);
  return bilan;
}
