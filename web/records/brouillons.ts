// A new record's draft in local storage. Storage may be full, refused or missing (a private window):
// a draft that cannot be read is no draft, one that cannot be written or removed is not reported.
import { modulesMetier } from '../modules/definitions';
import { estLigneAbsente } from '../store/cotes-conflit';
import type { ConflitSync } from '../store/paquet-sync';
import {
  cleBrouillon,
  cleBrouillonModification,
  lireTexteBrouillon,
  lireTexteBrouillonModification,
  type BrouillonModification,
  type ValeursFormulaire,
} from './formulaire';

export function lireBrouillon(moduleId: string, modeFormation: boolean): ValeursFormulaire {
  try {
    return lireTexteBrouillon(localStorage.getItem(cleBrouillon(moduleId, modeFormation)));
  } catch {
    return {};
  }
}

export function ecrireBrouillon(moduleId: string, modeFormation: boolean, valeurs: ValeursFormulaire): void {
  try {
    localStorage.setItem(cleBrouillon(moduleId, modeFormation), JSON.stringify(valeurs));
  } catch {
    // Full or refused: the form keeps its values, only the draft is lost.
  }
}

export function effacerBrouillon(moduleId: string, modeFormation: boolean): void {
  try {
    localStorage.removeItem(cleBrouillon(moduleId, modeFormation));
  } catch {
    // Refused: the draft comes back at the next "+", as any draft does.
  }
}

/** The values of an edit of record `id` put off at a conflict, if any. */
export function lireBrouillonModification(moduleId: string, modeFormation: boolean, id: string): BrouillonModification | null {
  try {
    return lireTexteBrouillonModification(localStorage.getItem(cleBrouillonModification(moduleId, modeFormation, id)));
  } catch {
    return null;
  }
}

/** Keeps an edit's values put off at a conflict; answers whether the storage took them. */
export function ecrireBrouillonModification(moduleId: string, modeFormation: boolean, id: string, brouillon: BrouillonModification): boolean {
  try {
    localStorage.setItem(cleBrouillonModification(moduleId, modeFormation, id), JSON.stringify(brouillon));
    return true;
  } catch {
    return false;
  }
}

export function effacerBrouillonModification(moduleId: string, modeFormation: boolean, id: string): void {
  try {
    localStorage.removeItem(cleBrouillonModification(moduleId, modeFormation, id));
  } catch {
    // Refused: the values come back at the next edit of the record, and a save meets the conflict again.
  }
}

/**
 * The owner's form values that met a moved or deleted row, when their conflict is put off
 * ("Reporter", the back action, a lock): they live only in the dialog, so they become the form's
 * draft. An edit's come back at the record's next "Modifier", with the row they were typed over, so
 * that saving them meets the row stored now as a conflict again. A deleted record's come back at the
 * module's next "+" when no other new record's draft waits there (else they stay kept by its id).
 */
export function garderFormulairesReportes(conflits: readonly ConflitSync[]): void {
  for (const c of conflits) {
    if (c.stockee !== 'distant' || !c.depuis) continue;
    const module = modulesMetier.find((m) => m.table === c.table);
    if (!module) continue;
    const formation = c.depuis.formation === true;
    const valeurs = lireTexteBrouillon(JSON.stringify(c.local));
    if (estLigneAbsente(c.distant) && Object.keys(lireBrouillon(module.id, formation)).length === 0) {
      ecrireBrouillon(module.id, formation, valeurs);
      continue;
    }
    ecrireBrouillonModification(module.id, formation, c.id, { valeurs, base: { op: c.depuis.op, version: c.depuis.version } });
  }
}
