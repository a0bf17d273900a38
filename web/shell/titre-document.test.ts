import { describe, expect, it } from 'vitest';
import { titreDocumentEcran, titreDocumentPorte } from './titre-document';

describe('titre de la fenêtre', () => {
  it.each([
    ['module', 'module1', 'Membres — ZORVEL Farnolt Pro'],
    ['module', 'module5', 'Solidarité — ZORVEL Farnolt Pro'],
    ['module', 'module9', 'Module métier — ZORVEL Farnolt Pro'], // an unknown module: the screen's own title
    ['accueil', '', 'Tableau de bord — ZORVEL Farnolt Pro'],
    ['journal', 'module1', "Journal d'audit SHA-256 — ZORVEL Farnolt Pro"],
  ] as const)('%s %s → %s', (ecran, moduleId, attendu) => {
    expect(titreDocumentEcran(ecran, moduleId)).toBe(attendu);
  });

  it('nomme chaque porte', () => {
    expect(titreDocumentPorte('verrouillage')).toBe('Session verrouillée — ZORVEL Farnolt Pro');
    expect(titreDocumentPorte('assistant')).toBe('Première configuration — ZORVEL Farnolt Pro');
    expect(titreDocumentPorte('rejoindre')).toBe('Rejoindre une équipe — ZORVEL Farnolt Pro');
  });
});
