import { describe, expect, it } from 'vitest';
import { MODULE_MEMBRES } from '../modules/definitions';
import { apparierColonnes, elementsFiche } from './fiche-colonnes';

describe('apparierColonnes', () => {
  const C = false;
  const L = true;
  it.each([
    ['deux courtes', [C, C], ['half', 'half']],
    ['une courte seule', [C], ['full']],
    ['courte isolée avant une longue', [C, C, C, L], ['half', 'half', 'full', 'full']],
    ['longue entre deux courtes', [C, L, C], ['full', 'full', 'full']],
    ['quatre courtes', [C, C, C, C], ['half', 'half', 'half', 'half']],
    ['rien', [], []],
  ])('%s', (_nom, longs, attendu) => {
    expect(apparierColonnes(longs)).toEqual(attendu);
  });
});

describe('elementsFiche', () => {
  it('une valeur de 26 caractères reste courte, 27 est longue; une zone de texte est longue', () => {
    const fiche = {
      num_membre: 'M-1',
      date_adhesion: '01/01/2026',
      nom_entrepreneur: 'x'.repeat(26),
      entreprise_activite: 'y'.repeat(27),
      secteur_membre: 'Commerce & Distribution',
      quartier_ville: 'Centre',
      telephone_membre: '06',
      cotisation_annuelle: 1000,
      statut: 'Membre actif à jour',
    };
    const e = elementsFiche(MODULE_MEMBRES.champs, fiche, 'FCFA');
    const col = Object.fromEntries(e.map((x) => [x.cle, x.colonne]));
    expect(col.num_membre).toBe('half');
    expect(col.date_adhesion).toBe('half');
    // 26 characters waits for a partner; the 27-character value after it makes it full.
    expect(col.nom_entrepreneur).toBe('full');
    expect(col.entreprise_activite).toBe('full');
    const observations = MODULE_MEMBRES.champs.find((c) => c.type === 'textarea');
    if (observations) expect(col[observations.cle]).toBe('full');
    const statut = e.find((x) => x.cle === 'statut')!;
    expect(statut.estStatut).toBe(true);
    expect(e.find((x) => x.cle === 'cotisation_annuelle')!.texte).toBe('1 000 FCFA');
  });
});
