// The window's title names where the user is, as a screen reader announces it on each change and
// as the desktop's task bar shows it: "Membres — ZORVEL Farnolt Pro".
import { modulesMetier } from '../modules/definitions';
import { registreEcrans, type EcranId } from './registre';
import { avecApplication } from './titre-porte';

export { titreDocumentPorte, type Porte } from './titre-porte';

/** A screen of the frame: a module by its short name, any other screen by its registry title. */
export function titreDocumentEcran(ecran: EcranId, moduleId: string): string {
  if (ecran === 'module') {
    const module = modulesMetier.find((m) => m.id === moduleId);
    if (module) return avecApplication(module.nomCourt || module.nom);
  }
  return avecApplication(registreEcrans[ecran].titreDefaut);
}
