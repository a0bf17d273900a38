import { render } from '@testing-library/react';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { imageIcone, nomsIcones } from './icones';

const DOSSIER = join(__dirname, '../public/icones/');

describe('imageIcone', () => {
  it.each([
    ['accueil', undefined, './icones/accueil.svg', '20'],
    ['menu.svg', 18, './icones/menu.svg', '18'],
  ])('%s en %s px', (nom, taille, src, cote) => {
    const { container } = render(imageIcone(nom, taille));
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(src);
    expect([img.getAttribute('width'), img.getAttribute('height')]).toEqual([cote, cote]);
    expect(img.getAttribute('alt')).toBe('');
    expect(img.getAttribute('aria-hidden')).toBe('true');
    expect(img.className).toBe('zorvel-icone');
  });
});

describe('les fichiers des icônes', () => {
  it('un fichier par nom, et rien de plus', () => {
    const fichiers = readdirSync(DOSSIER).sort();
    expect(fichiers).toEqual(nomsIcones.map((n) => `${n}.svg`).sort());
    expect(nomsIcones).toHaveLength(57);
  });

  it('une seule grille et un seul trait, sans script ni ressource extérieure', () => {
    for (const nom of nomsIcones) {
      const svg = readFileSync(`${DOSSIER}${nom}.svg`, 'utf8');
      const racine = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement;
      expect(racine.nodeName, nom).toBe('svg');
      expect(racine.getAttribute('viewBox'), nom).toBe('0 0 24 24');
      expect(racine.getAttribute('stroke-width'), nom).toBe('1.8');
      expect(racine.getAttribute('fill'), nom).toBe('none');
      expect(svg, nom).not.toMatch(/<script|href=|url\(|on[a-z]+=/i);
    }
  });

  it('chaque module a son icône', () => {
    for (const m of modulesMetier) expect(nomsIcones, m.id).toContain(m.icone);
  });
});
