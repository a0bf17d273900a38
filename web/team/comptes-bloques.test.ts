import { describe, expect, it } from 'vitest';
import { heureActivite } from './ecran-equipe';
import { lignesComptesBloques } from './comptes-bloques';

describe('lignesComptesBloques', () => {
  it('nommés comme le tableau des comptes, avec l’heure de fin ; un identifiant sans compte garde son nom', () => {
    const comptes = [
      { identifiant: 'Awa', nom_complet: 'Awa Mbemba' },
      { identifiant: 'zoe', nom_complet: '' },
    ];
    const jusqua = Date.UTC(2026, 2, 2, 14, 32, 5);
    expect(
      lignesComptesBloques(
        [
          { identifiant: 'awa', jusqua_ms: jusqua, partout: false },
          { identifiant: 'zoe', jusqua_ms: jusqua, partout: true },
          { identifiant: 'parti', jusqua_ms: jusqua, partout: false },
        ],
        comptes,
      ),
    ).toEqual([
      { identifiant: 'awa', nom: 'Awa Mbemba', etat: `Bloqué jusqu'à ${heureActivite(jusqua)} pour les appareils qui ont fait des essais` },
      { identifiant: 'zoe', nom: 'zoe', etat: `Bloqué sur tous les appareils jusqu'à ${heureActivite(jusqua)}` },
      { identifiant: 'parti', nom: 'parti', etat: `Bloqué jusqu'à ${heureActivite(jusqua)} pour les appareils qui ont fait des essais` },
    ]);
    expect(lignesComptesBloques(undefined, comptes)).toEqual([]);
  });
});
