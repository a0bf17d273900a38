import { describe, expect, it } from 'vitest';
import { estDateOuHeure, estValeurInsecable, lierMontants, morceauxInsecables } from './insecables';

describe('valeurs à garder sur une ligne', () => {
  it.each([
    ['180 000 FCFA', true],
    ['-3 500 FCFA', true],
    ['1 250 000,50 €', true],
    ['0 FCFA', true],
    ['12 %', true],
    ['1 250 000', true],
    ['02/01/2026', true],
    ['2026-01-02 10:11:12', true],
    ['ADH-2026-001', true],
    ['SYN-AB12', true],
    ['3', true],
    ['Awa Kouba', false],
    ['Membre actif à jour', false],
    ['Dossiers', false],
    ['', false],
    ['x'.repeat(2000), false],
    ['Cotisations : 180 000 FCFA', false],
  ])('%s → %s', (texte, attendu) => {
    expect(estValeurInsecable(texte)).toBe(attendu);
  });

  it('distingue les dates et heures des autres valeurs entières', () => {
    expect(['02/01/2026', '2026-01-02 10:11:12', ' 15/12/2025 '].every(estDateOuHeure)).toBe(true);
    expect(['ADH-2026-001', '180 000 FCFA', '2/1/2026'].some(estDateOuHeure)).toBe(false);
  });

  it('lie les blancs des montants dans une phrase, et eux seuls', () => {
    const t = 'Cotisations encaissées : 180 000 FCFA · Membres : 3 · Solde : -2 500 XAF';
    expect(lierMontants(t)).toBe('Cotisations encaissées : 180\u00a0000\u00a0FCFA · Membres : 3 · Solde : -2\u00a0500\u00a0XAF');
    expect(lierMontants('Réunion de 20 participants')).toBe('Réunion de 20 participants');
  });

  it('découpe une phrase en morceaux dont les impairs sont les montants', () => {
    expect(morceauxInsecables('Total : 60 000 FCFA, reste 5 000 FCFA.')).toEqual(['Total : ', '60 000 FCFA', ', reste ', '5 000 FCFA', '.']);
    expect(morceauxInsecables('Aucun montant')).toEqual(['Aucun montant']);
  });
});
