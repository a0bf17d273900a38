// The window's title while a gate is shown. Apart from the frame's titles: the gates come before the
// frame, and naming a module's screen needs the modules' definitions, which the gates do not.
import { identiteApplication } from '../identite';

/** The gates shown before the frame. */
export type Porte = 'assistant' | 'verrouillage' | 'rejoindre';

const TITRES_PORTES: Readonly<Record<Porte, string>> = {
  assistant: 'Première configuration',
  verrouillage: 'Session verrouillée',
  rejoindre: 'Rejoindre une équipe',
};

export const avecApplication = (lieu: string) => `${lieu} — ${identiteApplication.nom}`;

export const titreDocumentPorte = (porte: Porte): string => avecApplication(TITRES_PORTES[porte]);
