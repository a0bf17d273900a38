import { describe, expect, it } from 'vitest';
import { lireEtatEcran, memoriserEtatEcran, type MemoireListe } from './memoire-liste';

describe('la mémoire des listes', () => {
  it('garde une copie par module : ni l’appelant ni le lecteur ne la changent', () => {
    const memoire: MemoireListe = { recherche: 'kouadio', filtreStatut: 'TOUS', triColonne: 'date', triSens: 'desc', scrollY: 420 };
    memoriserEtatEcran('module2', memoire);
    memoire.recherche = 'autre';
    const lue = lireEtatEcran('module2')!;
    expect(lue.recherche).toBe('kouadio');
    lue.scrollY = 0;
    expect(lireEtatEcran('module2')!.scrollY).toBe(420);
    expect(lireEtatEcran('module3')).toBeNull();
    expect(lireEtatEcran('__proto__')).toBeNull();
  });
});
