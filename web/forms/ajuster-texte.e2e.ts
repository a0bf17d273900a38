// jsdom lays nothing out, so the fitting loop is checked in Chromium on real text.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from '../../e2e/outils/chromium';
import { demarrerViteDev, type ServeurDev } from '../../e2e/outils/vite-dev';
import type { OptionsAjustement } from './ajuster-texte';

let serveur: ServeurDev;
let nav: Navigateur;
beforeAll(async () => {
  serveur = await demarrerViteDev();
  nav = await ouvrirChromium();
  await nav.page.goto(`${serveur.url}/e2e/pages/ajuster-texte.html`);
  await nav.page.waitForSelector('body[data-pret="1"]', { state: 'attached', timeout: 30_000 });
});
afterAll(async () => {
  await nav?.fermer();
  await serveur?.fermer();
});

const mesurer = (texte: string, largeur: number, options?: OptionsAjustement) =>
  nav.page.evaluate(([t, l, o]) => window.ajusterEtMesurer(t, l, o), [texte, largeur, options] as const);

describe('ajusterTexteUneLigne', () => {
  it('un texte qui tient reste à la taille maximale, sans espacement', async () => {
    const m = await mesurer('Membres', 300);
    expect(m).toMatchObject({ fontSize: '17px', letterSpacing: '' });
    expect(m.contenu).toBeLessThanOrEqual(m.interieur + 0.5);
  });

  it('un titre trop long rétrécit jusqu’à tenir, sans descendre sous 11,2 px avant de resserrer', async () => {
    const m = await mesurer('Cotisations & Caisse de Solidarité', 260);
    const taille = parseFloat(m.fontSize);
    expect(taille).toBeLessThan(17);
    expect(taille).toBeGreaterThanOrEqual(11.2);
    expect(m.letterSpacing).toBe('');
    expect(m.contenu).toBeLessThanOrEqual(m.interieur + 0.5);
    // One step larger would not have fitted: the loop stops at the first size that fits.
    const figee = { minPx: taille + 0.4, maxPx: taille + 0.4, minLetterSpacingEm: 0 };
    const plusGrand = await mesurer('Cotisations & Caisse de Solidarité', 260, figee);
    expect(plusGrand.contenu).toBeGreaterThan(plusGrand.interieur + 0.5);
  });

  it('sous 11,2 px, les lettres se resserrent avant que la police ne diminue encore', async () => {
    const m = await mesurer('Cotisations & Caisse de Solidarité', 192);
    expect(m.fontSize).toBe('11.2px');
    const espacement = parseFloat(m.letterSpacing);
    expect(espacement).toBeLessThan(0);
    expect(espacement).toBeGreaterThan(-0.04);
    expect(m.contenu).toBeLessThanOrEqual(m.interieur + 0.5);
  });

  it('un texte qui ne tient jamais s’arrête au minimum de taille et d’espacement', async () => {
    const m = await mesurer('Membres, Entreprises & Adhésions — annuaire complet du réseau', 120);
    expect(m).toMatchObject({ fontSize: '10px', letterSpacing: '-0.04em' });
    const titre = await mesurer('Membres, Entreprises & Adhésions — annuaire complet du réseau', 120, {
      minPx: 13.5,
      maxPx: 20,
    });
    expect(titre).toMatchObject({ fontSize: '13.5px', letterSpacing: '-0.04em' });
  });

  it('dans une boîte de moins de 40 px, seule la taille est remise au maximum', async () => {
    const m = await mesurer('Un titre bien trop long pour la boîte', 45);
    expect(m).toMatchObject({ fontSize: '17px', letterSpacing: '' });
  });
});
