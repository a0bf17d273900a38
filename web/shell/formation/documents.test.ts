import { describe, expect, it } from 'vitest';
import { structureEssai } from '../../testing/documentsEssai';
import { modulesMetier } from '../../modules/definitions';
import { documentEvaluation, modeOfficielTitre, nomFichierEvaluation, titreCertificat, titreDiplome } from './documents';

const MODULE2 = modulesMetier[1];
const contexte = { apprenant: 'Awa Kouba', noteStockee: 16, structure: structureEssai(), orientation: 'portrait' as const, aujourdhui: '14/03/2026' };

describe('test and answer sheet', () => {
  it('the test: instructions, then five questions with empty boxes, nothing signed', () => {
    const d = documentEvaluation('sujet', MODULE2, contexte);
    expect(d).toMatchObject({
      titre: `Sujet d'évaluation officielle — ${MODULE2.nom}`,
      sousTitre: 'ZORVEL Farnolt Pro · Formation hors ligne certifiante',
      reference: 'SUJ-VLN-MODULE2',
      dateDocument: '14/03/2026',
      entetes: [],
      lignes: [],
      signable: false,
      orientation: 'portrait',
    });
    expect(d.sections).toHaveLength(6);
    expect(d.sections![0]).toEqual({
      titre: "Consignes de l'évaluation (/20)",
      paragraphes: [
        `Apprenant : Awa Kouba · Module : ${MODULE2.nom} (${MODULE2.objetCentral}).`,
        'Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : 14/20).',
      ],
      encadre: 'simple',
    });
    expect(d.sections![1].titre).toBe(`Question 1/5 — Quel objet métier principal gère le module « ${MODULE2.nom} » ?`);
    expect(d.sections![1].points).toEqual([`[ ] ${MODULE2.objetCentral}`, '[ ] Un compte cloud distant', "[ ] Un réglage d'imprimante système"]);
    expect(d.sections![1].encadre).toBeUndefined();
  });

  it('the answer sheet: the stored mark, the right option ticked, the explanation, framed', () => {
    const d = documentEvaluation('corrige', MODULE2, { ...contexte, orientation: 'landscape' });
    expect(d.reference).toBe('CORR-VLN-MODULE2');
    expect(d.titre).toBe(`Corrigé officiel d'évaluation — ${MODULE2.nom}`);
    expect(d.sections![0].paragraphes[1]).toBe('Note validée : 16/20 (seuil officiel : 14/20 — 4 points par bonne réponse).');
    const q3 = d.sections![3];
    expect(q3.encadre).toBe('juridique');
    expect(q3.points).toEqual(['[ ] Aucun document', `[X] ${MODULE2.documents[0].nom}`, '[ ] Une page web externe']);
    expect(q3.paragraphes[0]).toBe(`Bonne réponse : ${MODULE2.documents[0].nom}`);
    expect(q3.paragraphes[1]).toMatch(/^Explication : Chaque fiche ou liste/);
  });

  it('file names carry the module and the lower-case prefix, not the orientation', () => {
    expect(nomFichierEvaluation('sujet', 'module2')).toBe('sujet-module2-vln.pdf');
    expect(nomFichierEvaluation('corrige', 'module5')).toBe('corrige-module5-vln.pdf');
  });
});

describe('certificate and diploma', () => {
  it('the certificate carries the stored mark, dates and reference', () => {
    const t = titreCertificat(MODULE2, { note: 16, dateReussite: '02/03/2026', dateDelivrance: '02/03/2026', reference: 'CERT-VLN-MODULE2-1234' }, 'Awa Kouba');
    expect(t).toEqual({
      typeTitre: 'certificat',
      apprenant: 'Awa Kouba',
      moduleNom: MODULE2.nom,
      note: 16,
      dateReussite: '02/03/2026',
      dateDelivrance: '02/03/2026',
      reference: 'CERT-VLN-MODULE2-1234',
    });
    expect(modeOfficielTitre(t)).toEqual({
      apprenant: 'Awa Kouba',
      corpsTexte: `ZORVEL certifie que Awa Kouba a réussi le module « ${MODULE2.nom} » de ZORVEL Farnolt Pro avec la note vérifiée de 16/20.`,
      dateReussite: '02/03/2026',
    });
  });

  it('the diploma: today twice, a reference from the clock', () => {
    const t = titreDiplome('Awa Kouba', 1_741_910_400_555, '14/03/2026');
    expect(t).toEqual({ typeTitre: 'diplome', apprenant: 'Awa Kouba', dateReussite: '14/03/2026', dateDelivrance: '14/03/2026', reference: 'DIPL-VLN-0555' });
    expect(modeOfficielTitre(t).corpsTexte).toBe(
      "ZORVEL certifie que Awa Kouba a réussi l'intégralité des 5 modules de formation officielle à l'utilisation de ZORVEL Farnolt Pro.",
    );
  });
});
