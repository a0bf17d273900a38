import { describe, expect, it } from 'vitest';
import { MODULE_MENTORAT } from '../modules/definitions';
import { colonnesListe, texteCellule } from './cellules';

const colonne = (cle: string) =>
  colonnesListe({ champs: MODULE_MENTORAT.champs, colonnes: [cle, '', '', '', '', ''] })[0];

describe('texteCellule', () => {
  it.each<[string, unknown, 'rien' | 'tiret', string]>([
    ['frais_logistique', 25000, 'rien', '25 000 FCFA'],
    ['frais_logistique', '', 'rien', '0 FCFA'],
    ['frais_logistique', 'abc', 'tiret', '0 FCFA'],
    ['nb_participants', 1500, 'rien', '1 500'],
    ['nb_participants', '', 'rien', ''],
    ['nb_participants', '', 'tiret', '—'],
    ['thematique_conseil', '  ', 'rien', ''],
    ['thematique_conseil', undefined, 'tiret', '—'],
    ['thematique_conseil', { x: 1 }, 'tiret', '—'],
    ['date_conseil', '06/12/2026', 'rien', '06/12/2026'],
  ])('%s = %j (%s) → « %s »', (cle, valeur, vide, attendu) => {
    expect(texteCellule(colonne(cle), valeur, 'FCFA', vide)).toBe(attendu);
  });

  it('une clé de colonne hors des champs se lit comme un texte', () => {
    const [c] = colonnesListe({ colonnes: ['inconnue', 'a', 'b', 'c', 'd', 'e'], champs: [] });
    expect(c).toEqual({ cle: 'inconnue', libelle: 'inconnue', type: 'texte', estMontant: false });
  });
});
