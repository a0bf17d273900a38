// The window's title names where the user is, as a screen reader announces it on each change and
// as the desktop's task bar shows it: "Membres — ZORVEL Farnolt Pro".
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { registreEcrans, type EcranId } from './registre';

/** The gates shown before the frame. */
export type Porte = 'assistant' | 'verrouillage' | 'rejoindre';

const TITRES_PORTES: Readonly<Record<Porte, string>> = {
  assistant: 'Première configuration',
  verrouillage: 'Session verrouillée',
  rejoindre: 'Rejoindre une équipe',
};

const avecApplication = (lieu: string) => `${lieu} — ${identiteApplication.nom}`;

/** A screen of the frame: a module by its short name, any other screen by its registry title. */
export function titreDocumentEcran(ecran: EcranId, moduleId: string): string {
  if (ecran === 'module') {
    const module = modulesMetier.find((m) => m.id === moduleId);
    if (module) return avecApplication(module.nomCourt || module.nom);
  }
  return avecApplication(registreEcrans[ecran].titreDefaut);
}

export const titreDocumentPorte = (porte: Porte): string => avecApplication(TITRES_PORTES[porte]);
