import { describe, expect, it } from 'vitest';
import { MODULE_MEMBRES } from '../modules/definitions';
import { EXEMPLES_MODULES } from '../modules/exemples';
import type { ValeursFiche } from '../modules/types';
import { annonceResultats, ligneComptage, valeursIndicateurs } from './resume-liste';
import { basculerIdSelection, basculerToutSelectionner, retirerDeSelection, toutEstSelectionne } from './selection';
import { nomFiche, valeurPremiereColonne } from './reference';

const exemples = EXEMPLES_MODULES.module1.map((e, i) => ({ ...e, id: `ex-module1-${i + 1}`, est_exemple: true }));
const reelle = { id: 'r1', cotisation_annuelle: 20000, statut: 'Membre actif à jour', est_exemple: false };

describe('indicateurs et ligne de comptage', () => {
  it('sur les seuls exemples : calculés sur eux, « (exemples) »', () => {
    expect(valeursIndicateurs(MODULE_MEMBRES, exemples, 'FCFA').map((v) => v.texte)).toEqual(['180 000 FCFA', '1', '3']);
    expect(ligneComptage(exemples, true)).toBe('3 éléments (exemples)');
  });

  it('une fiche réelle écarte les exemples des indicateurs, pas de la liste', () => {
    const affichees = [...exemples, reelle];
    expect(valeursIndicateurs(MODULE_MEMBRES, affichees, 'CDF')).toEqual([
      { libelle: 'Total cotisation annuelle', texte: '20 000 CDF' },
      { libelle: 'Membres (Membre actif à jour)', texte: '1' },
      { libelle: 'Total membres', texte: '1' },
    ]);
    expect(ligneComptage(affichees, true)).toBe('4 éléments');
  });

  it.each<[ValeursFiche[], boolean, string]>([
    [[], true, '0 élément'],
    [[], false, '0 élément · Lecture seule'],
    [[reelle], true, '1 élément'],
    [[exemples[0]], false, '1 élément (exemples) · Lecture seule'],
    [[reelle, reelle], false, '2 éléments · Lecture seule'],
  ])('%j, écriture %s → « %s »', (affichees, peutEcrire, attendu) => {
    expect(ligneComptage(affichees, peutEcrire)).toBe(attendu);
  });

  it('valent 0 sur une liste vide', () => {
    expect(valeursIndicateurs(MODULE_MEMBRES, [], 'FCFA').map((v) => v.texte)).toEqual(['0 FCFA', '0', '0']);
  });
});

describe('sélection', () => {
  const affichees = [{ id: 'a' }, { id: 'b' }];

  it('coche et décoche une ligne', () => {
    expect(basculerIdSelection(['a'], 'b')).toEqual(['a', 'b']);
    expect(basculerIdSelection(['a', 'b'], 'a')).toEqual(['b']);
  });

  it.each([
    [[], false],
    [['a'], false],
    [['a', 'b'], true],
    [['b', 'a', 'cachee'], true],
    [['x', 'y'], false], // as many ids as rows, but not theirs
  ])('« Tout sélectionner » avec %j : %s', (selection, coche) => {
    expect(toutEstSelectionne(selection, affichees)).toBe(coche);
  });

  it('n’est jamais coché sur une liste vide', () => {
    expect(toutEstSelectionne([], [])).toBe(false);
  });

  it('vide la sélection quand il est coché, sinon prend toutes les lignes affichées', () => {
    expect(basculerToutSelectionner(['a', 'b', 'cachee'], affichees)).toEqual([]);
    expect(basculerToutSelectionner(['x', 'y'], affichees)).toEqual(['a', 'b']);
  });

  it('retire les ids supprimés', () => {
    expect(retirerDeSelection(['a', 'b', 'c'], ['b', 'z'])).toEqual(['a', 'c']);
  });
});

it.each([
  [0, 'Aucun résultat'],
  [1, '1 élément'],
  [12, '12 éléments'],
])('la région annoncée après une recherche dit %i → « %s »', (n, texte) => {
  expect(annonceResultats(n)).toBe(texte);
});

describe('nomFiche', () => {
  it.each<[ValeursFiche, string]>([
    [{ id: 'i', num_membre: 'VLN-1' }, 'VLN-1'], // "num_" is no reference: the first column names it
    [{ id: 'i', num_membre: '  ' }, 'i'], // nothing else to name it by
    [{ id: 'i', code_seance: ' MNT-2026-11 ', num_membre: 'VLN-1' }, 'MNT-2026-11'],
    [{ id: 'i', reference_x: '  ', code_y: 'C' }, 'C'], // a blank value is skipped
    [{ code_y: 'C', numero_z: 'N', id: 'i' }, 'C'], // the record's key order decides
    [{ id: 'i', numero: 42 }, '42'],
    [{ id: 'i', code: { x: 1 }, num_membre: 'VLN-2' }, 'VLN-2'],
  ])('%j → %s', (fiche, attendu) => {
    expect(nomFiche(MODULE_MEMBRES, fiche)).toBe(attendu);
  });

  it('nomme une case à cocher par la première colonne, sinon par l’id', () => {
    expect(valeurPremiereColonne(MODULE_MEMBRES, { id: 'i', num_membre: 'VLN-1' })).toBe('VLN-1');
    expect(valeurPremiereColonne(MODULE_MEMBRES, { id: 'i', num_membre: ' ' })).toBe('i');
  });
});
