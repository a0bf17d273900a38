import { describe, expect, it } from 'vitest';
import {
  empreinteCourte,
  largeurBarre,
  libellePoints,
  moDepuisOctets,
  texteDerniereVerification,
  texteProgression,
  texteTaille,
} from './presentation';
import { filtrerNouveautes, journalNouveautes, modeleEcranMaj } from './nouveautes';

describe("textes de l'écran", () => {
  it('date de la dernière vérification en heure locale, ou hors ligne par défaut', () => {
    // 23:30 UTC is already the next day in Brazzaville (UTC+1).
    expect(texteDerniereVerification(Date.UTC(2026, 11, 1, 23, 30))).toBe(' · Dernière vérification : 02/12/2026');
    expect(texteDerniereVerification(null)).toBe(' · 100 % hors ligne par défaut');
    expect(texteDerniereVerification(1e20)).toBe(' · 100 % hors ligne par défaut');
  });

  it.each([
    [0, ''],
    [3_145_728, ' · Taille : 3,0 Mo'],
    [12_900_000, ' · Taille : 12,3 Mo'],
  ])('taille de %s octets → « %s »', (octets, texte) => {
    expect(texteTaille(octets)).toBe(texte);
  });

  it.each([
    [{ pourcentage: 20, moRecus: 0, moAttendus: 0, etape: '' }, '20 %'],
    [{ pourcentage: 45, moRecus: 1.5, moAttendus: 3, etape: '' }, '45 % (1,5 Mo / 3 Mo)'],
    [{ pourcentage: 60, moRecus: 0.25, moAttendus: 0, etape: '' }, '60 % (0,25 Mo)'],
  ])('progression %o → « %s »', (p, texte) => {
    expect(texteProgression(p)).toBe(texte);
  });

  it.each([
    [0, 2],
    [1.5, 2],
    [2, 2],
    [50, 50],
    [100, 100],
    [140, 100],
    [NaN, 2],
    [-3, 2],
  ])('barre à %s %% → %s %%', (p, largeur) => {
    expect(largeurBarre(p)).toBe(largeur);
  });

  it('mégaoctets arrondis à deux décimales, points, empreinte courte', () => {
    expect(moDepuisOctets(1_048_576)).toBe(1);
    expect(moDepuisOctets(1_500_000)).toBe(1.43);
    expect(libellePoints(1)).toBe('1 point');
    expect(libellePoints(6)).toBe('6 points');
    expect(empreinteCourte('0123456789abcdef' + 'f'.repeat(48))).toBe('0123456789abcdef…');
  });
});

describe('journal des nouveautés', () => {
  it('2.2.0 du 02/12/2026, six changements dans l’ordre', () => {
    const [v] = journalNouveautes.versions;
    expect(journalNouveautes.versions).toHaveLength(1);
    expect(v.version).toBe('2.2.0');
    expect(v.date).toBe('02/12/2026');
    expect(v.resume).toBe(
      'Version complète prête à travailler sans connexion Internet avec vos 5 espaces métier (Membres, Entreprises & Adhésions, Opportunités & Recommandations, Conseils, Mentorat & Entraide, Rencontres, Clubs & Événements, Cotisations & Caisse de Solidarité).',
    );
    expect(v.changements.map((c) => c.categorie)).toEqual([
      'Nouveautés',
      'Nouveautés',
      'Nouveautés',
      'Nouveautés',
      'Améliorations',
      'Corrections',
    ]);
    expect(v.changements[0].texte).toBe(
      "Vos 5 espaces de travail sont prêts dès l'ouverture : Membres, Entreprises & Adhésions, Opportunités & Recommandations, Conseils, Mentorat & Entraide, Rencontres, Clubs & Événements, Cotisations & Caisse de Solidarité.",
    );
    expect(v.changements[3].texte).toBe(
      "Partage d'équipe sur votre réseau local en 3 gestes avec code court à 6 chiffres et reconnexion automatique.",
    );
    expect(v.changements[5].texte).toBe(
      "Le bouton Retour du téléphone ferme proprement la fenêtre ouverte sans jamais vous faire sortir brusquement de l'application.",
    );
  });

  it('la plus récente porte la version en cours', () => {
    expect(modeleEcranMaj('2.4.1').versions[0].version).toBe('2.4.1');
    expect(modeleEcranMaj().versions[0].version).toBe('2.2.0');
    expect(journalNouveautes.versions[0].version).toBe('2.2.0');
  });

  it.each([
    ['Tout', 6],
    ['Nouveautés', 4],
    ['Améliorations', 1],
    ['Corrections', 1],
  ] as const)('filtre « %s » : %s changement(s)', (filtre, n) => {
    const [v] = filtrerNouveautes(modeleEcranMaj().versions, filtre);
    expect(v.changements).toHaveLength(n);
    if (filtre !== 'Tout') expect(v.changements.every((c) => c.categorie === filtre)).toBe(true);
  });

  it('une version sans changement restant disparaît', () => {
    const versions = [
      { version: '2', date: '', resume: '', changements: [{ categorie: 'Corrections' as const, texte: 'a' }] },
      { version: '1', date: '', resume: '', changements: [{ categorie: 'Nouveautés' as const, texte: 'b' }] },
    ];
    expect(filtrerNouveautes(versions, 'Corrections').map((v) => v.version)).toEqual(['2']);
  });
});
