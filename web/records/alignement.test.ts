import { describe, expect, it } from 'vitest';
import { alignementsVides, alignerColonne, LIGNE_ENTETE } from '../documents/preferences';
import { MODULE_MEMBRES } from '../modules/definitions';
import { appliquerChoix, cibleDe, libelleBoutonAlignement, texteCible, valeursActives } from './alignement';

const entete = cibleDe(MODULE_MEMBRES, 'x', 'nom_entrepreneur', true, 3);
const cellule = cibleDe(MODULE_MEMBRES, 'id-2', 'num_membre', false, 2);

describe('cible', () => {
  it('en-tête : ligne __header__, rang 0; cellule : son id et son rang; libellés', () => {
    expect(entete).toEqual({ ligneId: LIGNE_ENTETE, colCle: 'nom_entrepreneur', estEntete: true, libelleCol: 'Nom du dirigeant', indexLigne: 0 });
    expect(texteCible(entete)).toBe('En-tête · Nom du dirigeant');
    expect(texteCible(cellule)).toBe('Ligne 2 · N° carte membre');
    expect(texteCible(null)).toBe('Cliquez sur une cellule du tableau');
    expect(cibleDe(MODULE_MEMBRES, 'a', 'inconnue', false, 1).libelleCol).toBe('inconnue');
  });
});

describe('appliquerChoix', () => {
  const vide = alignementsVides();
  it('sans cible : seules les marges agissent, sur la densité', () => {
    expect(appliquerChoix(vide, null, 'cellule', { h: 'right' })).toBeNull();
    expect(appliquerChoix(vide, null, 'cellule', { pad: 'confort' })).toEqual({ ...vide, densiteGlobale: 'confort' });
  });
  it('portée colonne : surcharge de la colonne, ses autres valeurs gardées', () => {
    const avant = alignerColonne(vide, 'nom_entrepreneur', { v: 'top' });
    expect(appliquerChoix(avant, entete, 'colonne', { h: 'right' })!.colonnes).toEqual({ nom_entrepreneur: { v: 'top', h: 'right' } });
  });
  it('portée cellule : la seule cellule (en-tête compris)', () => {
    expect(appliquerChoix(vide, cellule, 'cellule', { h: 'center' })!.cellules).toEqual({ 'id-2::num_membre': { h: 'center' } });
    expect(appliquerChoix(vide, entete, 'cellule', { pad: 'compact' })!.cellules).toEqual({ '__header__::nom_entrepreneur': { pad: 'compact' } });
  });
});

describe('marques et libellé du bouton', () => {
  it('valeurs actives : alignement effectif de la cible, sinon gauche, milieu, densité', () => {
    const prefs = alignerColonne(alignementsVides(), 'nom_entrepreneur', { h: 'right' });
    expect(valeursActives(prefs, entete, MODULE_MEMBRES)).toEqual({ h: 'right', v: 'middle', pad: 'normal' });
    expect(valeursActives({ ...prefs, densiteGlobale: 'compact' }, null, MODULE_MEMBRES)).toEqual({ h: 'left', v: 'middle', pad: 'compact' });
    expect(libelleBoutonAlignement(alignementsVides())).toBe('Alignement');
    expect(libelleBoutonAlignement(prefs)).toBe('Alignement (1)');
  });
});
