// The one write path of the record screen: the local database (the owner, or anybody in training
// mode) or, on a collaborator's device, the owner's computer through the root's `onMutationExterne`.
import { enregistrerFiche, enregistrerFicheDepuisLigne, supprimerFiches, uuidV4, type ConflitSync } from '../store';
import { ligneAbsente } from '../store/cotes-conflit';
import type { ValeursFiche } from '../modules/types';

/**
 * The row a change was made from, as the screen showed it: its op_uuid (the identity every check
 * compares; "" for a row stored without one) and its version (for display only).
 */
export interface LigneDeBase {
  op: string;
  version: number;
}

/**
 * A change handed to the collaborator's client. `base_op` names the row it was made from: null for
 * a new record.
 */
export type OperationExterne =
  | { type: 'upsert'; table: string; record: ValeursFiche; base_op: string | null; base_version?: number }
  | { type: 'delete'; table: string; id: string; base_op: string | null; base_version?: number };

/** The client's answer to one change. */
export interface ResultatMutationExterne {
  ok: boolean;
  conflit?: boolean;
  /** Queued because the owner's computer was out of reach; `ok` is then true. */
  horsLigne?: boolean;
  record?: ValeursFiche;
  message?: string;
}

export type MutationExterne = (operation: OperationExterne) => Promise<ResultatMutationExterne>;

export interface ResultatEcritureFiche {
  ok: boolean;
  record?: ValeursFiche;
  conflit?: boolean;
  message?: string;
}

/** Where the screen writes, and in whose name. */
export interface ContexteEcriture {
  utilisateur: string;
  modeFormation: boolean;
  onMutationExterne?: MutationExterne;
  /** Hands the conflict dialog a local save that met a newer stored row. */
  onConflit?: (conflit: ConflitSync) => void;
}

export const MESSAGE_CONFLIT = 'Conflit détecté : choisissez la version dans la fenêtre de résolution.';
export const MESSAGE_HORS_LIGNE = 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.';
export const MESSAGE_REFUS_ENREGISTREMENT = "Enregistrement refusé par l'appareil maître.";
export const MESSAGE_REFUS_SUPPRESSION = "Suppression refusée par l'appareil maître.";
export const MESSAGE_ENREGISTREMENT_NON_APPLIQUE = 'Enregistrement non appliqué.';
export const MESSAGE_SUPPRESSION_NON_APPLIQUEE = 'Suppression non appliquée.';

/** True when changes go to the owner's computer rather than to this device's database. */
const ecritParLeMaitre = (c: ContexteEcriture): c is ContexteEcriture & { onMutationExterne: MutationExterne } =>
  c.onMutationExterne !== undefined && !c.modeFormation;

const texteOu = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const presente = (v: unknown): boolean => v !== undefined && v !== null && v !== '';
const texteNonVide = (v: unknown): string | undefined => (typeof v === 'string' && v.trim() !== '' ? v : undefined);

/**
 * A collaborator's record as the owner's computer stores it: the collaborator's device keeps no
 * database of its own to give it an id, a version or times.
 */
export function completerFicheCollaborateur(
  fiche: ValeursFiche,
  versionBase: number | undefined,
  maintenant: string = new Date().toISOString(),
): ValeursFiche {
  return {
    ...fiche,
    id: presente(fiche.id) ? String(fiche.id) : uuidV4(),
    op_uuid: presente(fiche.op_uuid) ? String(fiche.op_uuid) : uuidV4(),
    version_enregistrement: (versionBase ?? 0) + 1,
    cree_le: texteOu(fiche.cree_le) ?? maintenant,
    modifie_le: maintenant,
    est_formation: false,
  };
}

/** The client's answer to an upsert, as the screen reads it. */
export function resultatMutation(reponse: ResultatMutationExterne | null | undefined, completee: ValeursFiche): ResultatEcritureFiche {
  const message = texteNonVide(reponse?.message);
  if (reponse?.conflit === true) return { ok: false, conflit: true, message: message ?? MESSAGE_CONFLIT };
  if (reponse?.horsLigne === true) return { ok: true, record: completee, message: message ?? MESSAGE_HORS_LIGNE };
  if (reponse?.ok === true) {
    const record = typeof reponse.record === 'object' && reponse.record !== null ? reponse.record : completee;
    return { ok: true, record, message };
  }
  return { ok: false, message: message ?? MESSAGE_REFUS_ENREGISTREMENT };
}

/**
 * Writes one record. A local write that fails rejects (the caller keeps the form); the owner's
 * refusals, conflicts and queuing come back as results.
 */
export async function ecrireFiche(
  contexte: ContexteEcriture,
  table: string,
  fiche: ValeursFiche,
  base?: LigneDeBase,
): Promise<ResultatEcritureFiche> {
  if (ecritParLeMaitre(contexte)) {
    const record = completerFicheCollaborateur(fiche, base?.version);
    const operation: OperationExterne =
      base === undefined
        ? { type: 'upsert', table, record, base_op: null }
        : { type: 'upsert', table, record, base_op: base.op, base_version: base.version };
    let reponse: ResultatMutationExterne | undefined;
    try {
      reponse = await contexte.onMutationExterne(operation);
    } catch {
      reponse = undefined;
    }
    return resultatMutation(reponse, record);
  }
  if (base === undefined) {
    const record = await enregistrerFiche(table, fiche, contexte.utilisateur, contexte.modeFormation);
    return { ok: true, record };
  }
  // An edit is written only over the row its form opened on: a change that landed meanwhile (a
  // collaborator's, pulled by the cycle, or an older row a restore put back) goes to the conflict
  // dialog beside the form's values, and so does a deletion (an empty side): keeping the form then
  // brings the record back by choice.
  const issue = await enregistrerFicheDepuisLigne(table, fiche, contexte.utilisateur, contexte.modeFormation, base.op);
  if (issue.ok) return { ok: true, record: issue.fiche };
  const id = String(issue.stockee?.id ?? fiche.id);
  const distant = issue.stockee ?? ligneAbsente(id);
  contexte.onConflit?.({
    table,
    id,
    // The form's values are the change that waits: an identity of their own keeps two forms' saves apart.
    local: { ...fiche, id, op_uuid: uuidV4() },
    distant,
    source: 'wifi',
    stockee: 'distant',
    enBase: true,
    depuis: { ...base, ...(contexte.modeFormation && { formation: true as const }) },
    ...(issue.stockee === undefined && issue.tombstone && { supprime: issue.tombstone }),
  });
  return { ok: false, conflit: true, message: MESSAGE_CONFLIT };
}

interface ResultatSuppression {
  /** Ids gone, in order. */
  supprimes: string[];
  /** The refusal that stopped the deletion, when one did. */
  refus?: string;
}

/**
 * Deletes records. On a collaborator's device one change per id, in order, stopping at the first
 * refusal (the ids sent before it are gone on the owner's side), each naming the row `lignesVues`
 * gives for it (the one this screen showed), so that the owner's side can tell an edit the deletion
 * never saw; otherwise all at once, in one transaction. A local deletion that fails rejects and has
 * deleted nothing.
 */
export async function supprimerFichesEcran(
  contexte: ContexteEcriture,
  table: string,
  ids: readonly string[],
  lignesVues: ReadonlyMap<string, LigneDeBase> = new Map(),
): Promise<ResultatSuppression> {
  if (ecritParLeMaitre(contexte)) {
    const supprimes: string[] = [];
    for (const id of ids) {
      const base = lignesVues.get(id);
      let reponse: ResultatMutationExterne | undefined;
      try {
        // A row the screen did not show is named by nothing it knows: "" matches no write but an
        // op_uuid-less one, so an edit made since waits as a conflict instead of being deleted.
        reponse = await contexte.onMutationExterne(
          base === undefined ? { type: 'delete', table, id, base_op: '' } : { type: 'delete', table, id, base_op: base.op, base_version: base.version },
        );
      } catch {
        reponse = undefined;
      }
      if (reponse?.ok !== true && reponse?.horsLigne !== true) {
        return { supprimes, refus: texteNonVide(reponse?.message) ?? MESSAGE_REFUS_SUPPRESSION };
      }
      supprimes.push(id);
    }
    return { supprimes };
  }
  await supprimerFiches(table, ids, contexte.utilisateur);
  return { supprimes: [...ids] };
}
