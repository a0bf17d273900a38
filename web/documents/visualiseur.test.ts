import { describe, expect, it } from 'vitest';
import {
  calculerAjustement,
  hauteurImage,
  paginer,
  pourcentageZoom,
  sousTitreParDefaut,
  tailleFeuille,
  zoomMoins,
  zoomPlus,
  type MesuresAjustement,
} from './visualiseur';

const portrait = (m: Partial<MesuresAjustement>): MesuresAjustement => ({
  mode: 'width',
  zoom: 1,
  largeurScene: 1000,
  hauteurScene: 800,
  largeurFeuille: 794,
  hauteurFeuille: 1123,
  hauteurContenu: 1123,
  ...m,
});

describe('zoom', () => {
  it.each([
    ['+', 1.96, 2],
    ['+', 2, 2],
    ['+', 1, 1.12],
    ['−', 0.25, 0.2],
    ['−', 0.2, 0.2],
    ['−', 0.6045, 0.485],
  ])('%s depuis %f → %f', (sens, depart, attendu) => {
    expect(sens === '+' ? zoomPlus(depart) : zoomMoins(depart)).toBe(attendu);
  });

  it('pourcentage entier', () => {
    expect([0.6045, 2, 0.2, 1].map(pourcentageZoom)).toEqual(['60 %', '200 %', '20 %', '100 %']);
  });
});

describe('ajustement', () => {
  it.each([
    ['largeur, scène de 500 px', portrait({ largeurScene: 500 }), { zoom: 0.6045, largeurCadre: 480, hauteurCadre: 679 }],
    ['largeur, jamais au-delà de 100 %', portrait({ largeurScene: 3000 }), { zoom: 1, largeurCadre: 794, hauteurCadre: 1123 }],
    ['page, la hauteur commande', portrait({ mode: 'page', hauteurScene: 600 }), { zoom: 0.5165, largeurCadre: 411, hauteurCadre: 581 }],
    ['page, contenu plus haut que la feuille', portrait({ mode: 'page', hauteurScene: 600, hauteurContenu: 2246 }), { zoom: 0.2582, largeurCadre: 206, hauteurCadre: 580 }],
    ['scène minuscule : au moins 240 px disponibles', portrait({ largeurScene: 100 }), { zoom: 0.3023, largeurCadre: 241, hauteurCadre: 340 }],
    ['manuel : le zoom reste', portrait({ mode: 'manual', zoom: 1.84, largeurScene: 500 }), { zoom: 1.84, largeurCadre: 1461, hauteurCadre: 2067 }],
    ['écart sous le seuil : rien ne bouge', portrait({ zoom: 0.603, largeurScene: 500 }), { zoom: 0.603, largeurCadre: 479, hauteurCadre: 678 }],
  ])('%s', (_nom, mesures, attendu) => {
    expect(calculerAjustement(mesures)).toEqual(attendu);
  });

  it('hauteur d’une image de page à la largeur de la feuille', () => {
    expect(hauteurImage(794, { widthPx: 1200, heightPx: 1697 })).toBe(1123);
    expect(hauteurImage(794, { widthPx: 0, heightPx: 10 })).toBe(0);
    expect(tailleFeuille('landscape')).toEqual({ largeur: 1123, hauteur: 794 });
    expect(tailleFeuille(undefined)).toEqual({ largeur: 794, hauteur: 1123 });
  });
});

describe('pagination', () => {
  it.each([
    [40, 'portrait', false, [[0, 18], [18, 36], [36, 40]]],
    [40, 'landscape', false, [[0, 12], [12, 24], [24, 36], [36, 40]]],
    [40, 'portrait', true, [[0, 40]]],
    [18, 'portrait', false, [[0, 18]]],
    [19, 'portrait', false, [[0, 18], [18, 19]]],
    [0, 'landscape', false, [[0, 0]]],
  ] as const)('%i lignes en %s, page unique %s', (n, o, unique, tranches) => {
    expect(paginer(n, o, unique)).toEqual({ nombre: tranches.length, tranches });
  });
});

describe('sous-titre par défaut', () => {
  it.each([
    ['landscape', 7, 'Format Paysage (A4 horizontal) (297 × 210 mm) · 7 colonnes'],
    ['portrait', 3, 'Format Portrait (A4 vertical) (210 × 297 mm) · 3 colonnes'],
    ['portrait', 0, 'Format Portrait (A4 vertical) (210 × 297 mm)'],
  ] as const)('%s, %i colonnes', (o, n, attendu) => expect(sousTitreParDefaut(o, n)).toBe(attendu));
});
