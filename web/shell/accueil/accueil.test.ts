import { describe, expect, it } from 'vitest';
import { droitsDuRole } from '../../team/roles';
import { offrirExemples, paysEtDevise, sessionCompte, totalFiches } from './accueil';

describe('home screen rules', () => {
  it('the total adds the five modules, ignoring unknown ids and counts not yet known', () => {
    expect(totalFiches({})).toBe(0);
    expect(totalFiches({ module1: 3, module2: 3, module5: 3, autre: 100, module3: Number.NaN })).toBe(9);
  });

  it.each([
    ['owner, empty database', 0, false, 'proprietaire', true],
    ['operator, empty database', 0, false, 'operateur', true],
    ['reader', 0, false, 'lecteur', false],
    ['collaborator', 0, true, 'gestionnaire', false],
    ['records exist', 1, false, 'proprietaire', false],
  ])('samples offered: %s', (_nom, total, secondaire, role, attendu) => {
    expect(offrirExemples(total, secondaire, droitsDuRole(role))).toBe(attendu);
  });

  it('session and country texts', () => {
    expect(paysEtDevise({ paysCode: 'CD', devise: 'CDF' })).toBe('République démocratique du Congo · CDF');
    expect(paysEtDevise({ paysCode: '??', devise: 'FCFA' })).toBe('République du Congo · FCFA');
    expect(sessionCompte({ nom_complet: 'Awa Diallo', identifiant: 'awa', role: 'proprietaire' })).toEqual({ nom: 'Awa Diallo', role: 'Propriétaire' });
    expect(sessionCompte({ nom_complet: '', identifiant: 'awa', role: 'lecteur' })).toEqual({ nom: 'awa', role: 'Lecteur' });
  });
});
