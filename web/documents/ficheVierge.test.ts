import { beforeEach, describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import type { DefinitionChamp } from '../modules/types';
import { structureEssai } from '../testing/documentsEssai';
import { documentFicheVierge } from './ficheVierge';
import { memoriserOrientation } from './preferences';

beforeEach(() => localStorage.clear());

// Twelve fields typed in by hand and one computed field placed first.
const champs: DefinitionChamp[] = [
  { cle: 'total', libelle: 'Total calculé', type: 'calcule' },
  ...Array.from({ length: 12 }, (_, i): DefinitionChamp => ({ cle: `c${i + 1}`, libelle: `Champ ${i + 1}`, type: 'texte' })),
];
const module = { nom: 'Membres & entreprises', champs };

describe('fiche de saisie vierge', () => {
  it.each([
    ['portrait', 5, 12],
    ['landscape', 8, 10],
  ] as const)('%s : %i champs, %i lignes numérotées', (orientation, nbChamps, nbLignes) => {
    const d = documentFicheVierge(module, structureEssai(), orientation);
    expect(d.entetes).toEqual(['Repère', ...Array.from({ length: nbChamps }, (_, i) => `Champ ${i + 1}`), 'Reporté', 'Réf. app']);
    expect(d.lignes).toHaveLength(nbLignes);
    expect(d.lignes.map((l) => l[0])).toEqual(Array.from({ length: nbLignes }, (_, i) => String(i + 1)));
    expect(d.lignes[0]).toEqual(['1', ...Array<string>(nbChamps).fill(''), '[ ]', '']);
    expect(d).toMatchObject({
      titre: 'Fiche de saisie vierge — Membres & entreprises',
      sousTitre: "Registre papier de terrain à reporter sans doublon dans l'application",
      orientation,
      typeDocument: 'vierge',
      signable: false,
    });
    expect(d.dateDocument).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
    for (const absent of ['reference', 'pairesFiche', 'sections', 'ligneTotaux']) expect(d).not.toHaveProperty(absent);
  });

  it('sans orientation : celle mémorisée pour les fiches vierges (paysage par défaut)', () => {
    expect(documentFicheVierge(module, structureEssai()).orientation).toBe('landscape');
    memoriserOrientation('vierge', 'portrait');
    expect(documentFicheVierge(module, structureEssai()).lignes).toHaveLength(12);
  });

  it('aucun champ calculé des vrais modules', () => {
    for (const m of modulesMetier) {
      const calcules = m.champs.filter((c) => c.type === 'calcule').map((c) => c.libelle);
      const entetes = documentFicheVierge(m, structureEssai(), 'landscape').entetes;
      expect(entetes.filter((e) => calcules.includes(e)), m.id).toEqual([]);
    }
  });
});
