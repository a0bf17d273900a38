// A new record's draft in local storage. Storage may be full, refused or missing (a private window):
// a draft that cannot be read is no draft, one that cannot be written or removed is not reported.
import { cleBrouillon, lireTexteBrouillon, type ValeursFormulaire } from './formulaire';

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
