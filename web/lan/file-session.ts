// What a collaborator's session shows of the device's queue when it opens: the account's queued
// changes, the conflicts they hold and the host's tables with those changes laid on top. The root
// loads it on first use; a collaborator's start has its code beside the frame's.
import type { ConflitSync } from '../store/paquet-sync';
import { conflitsDeLaFile } from './conflits-file';
import { copieDeTravail, type TablesTravail } from './copie-travail';
import { fileDuCompte, lireFileHorsLigne, type MutationWifi } from './file-hors-ligne';

export interface FileSession {
  file: readonly MutationWifi[];
  conflits: ConflitSync[];
  /** The host's tables with the queue on top, when tables were given. */
  tables: TablesTravail | null;
}

export function lireFileSession(identifiant: string | null | undefined, tablesHote?: unknown): FileSession {
  const file = fileDuCompte(lireFileHorsLigne(), identifiant);
  return {
    file,
    conflits: conflitsDeLaFile(file, identifiant),
    tables: tablesHote ? copieDeTravail(tablesHote, file) : null,
  };
}
