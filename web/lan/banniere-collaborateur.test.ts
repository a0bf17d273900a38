import { describe, expect, it } from 'vitest';
import { etatBanniereCollaborateur, texteOperationsEnAttente } from './banniere-collaborateur';

describe('bannière du collaborateur', () => {
  it.each([
    [true, true, 'Mise à jour en cours', '#2563EB'],
    [true, false, 'Mise à jour en cours', '#2563EB'],
    [false, true, 'Connecté', '#1D3F91'],
    [false, false, 'Hors du réseau', '#B45309'],
  ])('lecture en cours %s, hôte joignable %s : « %s » sur %s', (synchro, joignable, statut, fond) => {
    expect(etatBanniereCollaborateur(synchro, joignable)).toEqual({ statut, fond });
  });

  it('le compteur des opérations en attente, absent quand rien n’attend', () => {
    expect(texteOperationsEnAttente(3)).toBe('· 3 opération(s) en attente');
    expect(texteOperationsEnAttente(1)).toBe('· 1 opération(s) en attente');
    expect(texteOperationsEnAttente(0)).toBeNull();
  });
});
