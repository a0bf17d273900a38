import { describe, expect, it } from 'vitest';
import { validerDateFr } from '../forms/dates';
import { modulesMetier, trouverModule } from './definitions';
import { EXEMPLES_MODULES } from './exemples';

describe('catalogue des modules', () => {
  it('liste les cinq modules dans l’ordre des menus, avec leurs tables', () => {
    expect(modulesMetier.map((m) => [m.id, m.nomCourt, m.table])).toEqual([
      ['module1', 'Membres', 'membres_farnolt'],
      ['module2', 'Opportunités', 'opportunites_affaires_reseau'],
      ['module3', 'Mentorat', 'seances_conseil_mentorat'],
      ['module4', 'Rencontres', 'rencontres_club_entrepreneurs'],
      ['module5', 'Solidarité', 'caisse_solidarite_entrepreneurs'],
    ]);
    expect(trouverModule('module3')?.nom).toBe('Conseils, Mentorat & Entraide');
    expect(trouverModule('constructor')).toBeUndefined();
  });

  describe.each(modulesMetier.map((m) => [m.id, m] as const))('%s', (_id, m) => {
    const cles = m.champs.map((c) => c.cle);

    it('a un seul champ statut obligatoire à quatre options et finit par des observations libres', () => {
      const statuts = m.champs.filter((c) => c.type === 'statut');
      expect(statuts).toHaveLength(1);
      expect(statuts[0]).toMatchObject({ cle: 'statut', libelle: 'Statut', obligatoire: true, court: true });
      expect(statuts[0].options).toHaveLength(4);
      const dernier = m.champs[m.champs.length - 1];
      expect(dernier).toMatchObject({ cle: 'observations', type: 'textarea' });
      expect(dernier.obligatoire).toBeFalsy();
      expect(new Set(cles).size).toBe(cles.length);
    });

    it('ne désigne que des champs existants dans ses colonnes et son tri', () => {
      expect(m.colonnes).toHaveLength(6);
      for (const c of m.colonnes) expect(cles).toContain(c);
      expect(cles).toContain(m.triDefaut.colonne);
    });

    it('propose la date du jour dans chaque champ date', () => {
      for (const c of m.champs.filter((c) => c.type === 'date')) expect(c.auto).toBeTypeOf('function');
    });

    it('a trois exemples conformes à ses champs', () => {
      for (const [n, ex] of EXEMPLES_MODULES[m.id].entries()) {
        const message = `${m.id} exemple ${n + 1}`;
        // Only field keys, in field order, and never the computed field.
        const attendues = m.champs.filter((c) => c.type !== 'calcule').map((c) => c.cle);
        expect(Object.keys(ex), message).toEqual(attendues);
        for (const c of m.champs) {
          const v = ex[c.cle];
          if (c.options) expect(c.options, `${message} ${c.cle}`).toContain(v);
          if (c.type === 'montant' || c.type === 'entier') expect(Number.isInteger(v), `${message} ${c.cle}`).toBe(true);
          if (c.type === 'date') expect(validerDateFr(String(v)).valide, `${message} ${c.cle}`).toBe(true);
          if (typeof v === 'string') expect(v, `${message} ${c.cle}`).not.toMatch(/[\u00a0\u202f]/);
        }
      }
    });

    it('compte le premier statut dans son deuxième indicateur', () => {
      if (m.id === 'module5') return;
      const premier = m.champs.find((c) => c.cle === 'statut')!.options![0];
      expect(m.indicateurs[1].libelle).toBe(`${m.nomCourt} (${premier})`);
    });
  });

  it('écrit les points médians des exemples en U+00B7', () => {
    expect(EXEMPLES_MODULES.module1[0].quartier_ville).toBe('Brazzaville \u00b7 Quartier des Palmiers');
  });
});
