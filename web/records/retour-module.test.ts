import { describe, expect, it } from 'vitest';
import { MODULE_MEMBRES } from '../modules/definitions';
import { etapeRetourModule, titreVue } from './retour-module';

describe('etapeRetourModule', () => {
  const rien = { menuLigne: null, modaleSaisie: false, outilsOuverts: false, suppression: null, vue: 'liste' as const };
  it.each([
    ['liste sans rien d’ouvert', {}, false, null],
    ['menu de ligne', { menuLigne: 'a', modaleSaisie: true, vue: 'formulaire' }, false, 'fermerMenuLigne'],
    ['modale de saisie avant les outils', { modaleSaisie: true, outilsOuverts: true, vue: 'formulaire' }, false, 'fermerModaleSaisie'],
    ['outils', { outilsOuverts: true, suppression: { ids: ['a'], label: 'x' } }, false, 'fermerOutils'],
    ['confirmation de suppression', { suppression: { ids: ['a'], label: 'x' }, vue: 'fiche' }, true, 'fermerSuppression'],
    ['aperçu avant la vue', { vue: 'fiche' }, true, 'fermerApercu'],
    ['formulaire', { vue: 'formulaire' }, false, 'quitterVue'],
    ['fiche', { vue: 'fiche' }, false, 'quitterVue'],
  ])('%s', (_nom, etat, apercu, attendu) => {
    expect(etapeRetourModule({ ...rien, ...etat } as never, apercu)).toBe(attendu);
  });
});

describe('titreVue', () => {
  it('trois titres pour la racine', () => {
    expect(titreVue('formulaire', null, MODULE_MEMBRES)).toBe('Nouveau — Entrepreneur membre');
    expect(titreVue('formulaire', 'a', MODULE_MEMBRES)).toBe('Modifier — Entrepreneur membre');
    expect(titreVue('fiche', null, MODULE_MEMBRES)).toBe('Fiche — Entrepreneur membre');
    expect(titreVue('liste', null, MODULE_MEMBRES)).toBe('Membres, Entreprises & Adhésions');
  });
});
