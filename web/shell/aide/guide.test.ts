import { describe, expect, it } from 'vitest';
import { structureEssai } from '../../testing/documentsEssai';
import { modulesMetier } from '../../modules/definitions';
import type { ModuleCours } from '../formation/questions';
import { champsAIndiquer, documentAssocie, documentGuide, nomFichierGuide, sectionsGuide } from './guide';

/** A module without any required field and without documents. */
const NU: ModuleCours = {
  id: 'module1',
  nom: 'Carnet libre',
  objetCentral: 'Note',
  icone: 'liste',
  table: 't',
  champs: ['A', 'B', 'C', 'D', 'E', 'F', 'G'].map((libelle) => ({ libelle })),
  documents: [],
};

describe('help pages', () => {
  it('asks for the required fields, or the first four when none is required', () => {
    expect(champsAIndiquer(NU)).toBe('A, B, C, D');
    expect(champsAIndiquer({ champs: [{ libelle: 'Nom', obligatoire: true }, { libelle: 'Note' }, { libelle: 'Date', obligatoire: true }] })).toBe(
      'Nom, Date',
    );
  });

  it('a module without documents: "Document A4" on screen, "Pièce A4" in print', () => {
    expect(documentAssocie(NU, 'Document A4')).toBe('Document A4');
    expect(sectionsGuide([NU])[3].paragraphes).toEqual(['Document officiel associé : Pièce A4.', 'Champs principaux : A, B, C, D, E, F.']);
  });
});

describe('the printed guide', () => {
  it('eight sections in order: three general ones numbered, then one per module', () => {
    const titres = sectionsGuide(modulesMetier).map((s) => s.titre);
    expect(titres).toEqual([
      '1. Travail 100 % hors ligne et données sur votre appareil',
      '2. Mises à jour ponctuelles sans perte de données',
      '3. Sauvegardes chiffrées et verrouillage par code PIN',
      ...modulesMetier.map((m) => `Module : ${m.nom} (${m.objetCentral})`),
    ]);
    const s = sectionsGuide(modulesMetier);
    expect(s.slice(0, 3).every((x) => x.encadre === 'simple')).toBe(true);
    expect(s[3].encadre).toBeUndefined();
    expect(s[3].points).toHaveLength(3);
  });

  it('the document and its file name, the same for both orientations', () => {
    const d = documentGuide(sectionsGuide([NU]), structureEssai(), 'landscape', '14/03/2026');
    expect(d).toMatchObject({
      titre: "Guide d'utilisation hors ligne — ZORVEL Farnolt Pro",
      sousTitre: 'Manuel pratique pas-à-pas · Version 2.2.0',
      reference: 'AIDE-VLN',
      dateDocument: '14/03/2026',
      entetes: [],
      lignes: [],
      signable: false,
      orientation: 'landscape',
    });
    expect(nomFichierGuide()).toBe('Guide-Aide-vln.pdf');
  });
});
