import { describe, expect, it } from 'vitest';
import { modulesMetier } from '../../modules/definitions';
import {
  corrigerQuiz,
  etatCarte,
  messageTentative,
  referenceCertificat,
  referenceDiplome,
  resultatApresTentative,
  type Tentative,
} from './notation';
import { champQuestion, documentQuestion, questionsEvaluation, type ModuleCours } from './questions';

const MODULE2 = modulesMetier[1];

const moduleEssai = (champs: ModuleCours['champs'], documents: ModuleCours['documents']): ModuleCours => ({
  id: 'module1',
  nom: 'Essai',
  objetCentral: 'Objet',
  icone: 'liste',
  table: 't',
  champs,
  documents,
});

describe('questions of a module', () => {
  it.each<[string, ModuleCours['champs'], string]>([
    ['first required field', [{ libelle: 'Libre' }, { libelle: 'Requis', obligatoire: true }], 'Requis'],
    ['no required field: the first field', [{ libelle: 'Premier' }, { libelle: 'Second' }], 'Premier'],
    ['no field at all', [], 'Référence'],
  ])('field F: %s', (_cas, champs, attendu) => {
    expect(champQuestion(moduleEssai(champs, []))).toBe(attendu);
  });

  it('document D: the first document, else one named after the module', () => {
    expect(documentQuestion(moduleEssai([], [{ nom: 'Reçu A4' }]))).toBe('Reçu A4');
    expect(documentQuestion(moduleEssai([], []))).toBe('Document Essai A4');
  });

  it('five questions, the options in their fixed order with the right one where the table puts it', () => {
    const q = questionsEvaluation(MODULE2);
    expect(q.map((x) => x.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
    expect(q.map((x) => x.options[x.bonneIndex])).toEqual([
      MODULE2.objetCentral,
      champQuestion(MODULE2),
      MODULE2.documents[0].nom,
      "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
      "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
    ]);
    expect(q[0].enonce).toBe(`Quel objet métier principal gère le module « ${MODULE2.nom} » ?`);
  });
});

describe('marking', () => {
  const questions = questionsEvaluation(MODULE2);
  const reponses = (justes: number) =>
    Object.fromEntries(questions.map((q, i) => [q.id, i < justes ? q.bonneIndex : (q.bonneIndex + 1) % 3]));

  it('nothing is marked while a question has no answer', () => {
    const quatre = { ...reponses(5), q5: undefined };
    expect(corrigerQuiz(questions, quatre)).toBeNull();
    expect(corrigerQuiz(questions, {})).toBeNull();
  });

  it.each([0, 1, 2, 3, 4, 5])('%i right answers give 4 points each', (n) => {
    expect(corrigerQuiz(questions, reponses(n))).toEqual({ bonnes: n, note: 4 * n });
  });

  it('messages come from the attempt’s own mark', () => {
    expect(messageTentative('Opportunités', { bonnes: 4, note: 16 })).toBe(
      'Évaluation réussie pour « Opportunités » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !',
    );
    expect(messageTentative('Opportunités', { bonnes: 2, note: 8 })).toBe(
      'Note obtenue : 8/20 (2/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.',
    );
  });

  it.each<[number | undefined, string, string]>([
    [undefined, 'À commencer', 'orange'],
    [0, 'À reprendre', 'orange'],
    [12, 'À reprendre', 'orange'],
    [16, 'Réussi', 'vert'],
  ])('card state for the mark %s', (note, badge, couleur) => {
    expect(etatCarte(note)).toEqual({ badge, couleur });
  });
});

describe('the stored result across attempts', () => {
  const base: Omit<Tentative, 'note' | 'maintenantMs' | 'aujourdhui'> = { apprenant: 'Awa', moduleId: 'module2', prefixe: 'VLN' };
  const essai = (note: number, maintenantMs: number, aujourdhui: string): Tentative => ({ ...base, note, maintenantMs, aujourdhui });

  it('12, then 16, then 8: the reference of the first attempt, the dates of the first pass, the best mark', () => {
    const premier = resultatApresTentative(undefined, essai(12, 1_700_000_001_234, '01/03/2026'));
    expect(premier).toEqual({
      id: 'Awa::module2',
      apprenant_id: 'Awa',
      module_id: 'module2',
      etat: 'en_cours',
      note: 12,
      reference: 'CERT-VLN-MODULE2-1234',
    });
    const lu = (l: typeof premier) => ({ note: l.note, reference: l.reference, dateReussite: l.date_reussite, dateDelivrance: l.date_delivrance });
    const second = resultatApresTentative(lu(premier), essai(16, 1_700_000_009_999, '02/03/2026'));
    expect(second).toMatchObject({ etat: 'reussi', note: 16, reference: 'CERT-VLN-MODULE2-1234', date_reussite: '02/03/2026', date_delivrance: '02/03/2026' });
    const troisieme = resultatApresTentative(lu(second), essai(8, 1_700_000_005_555, '09/03/2026'));
    expect(troisieme).toEqual(second);
  });

  it('20 on a first attempt: stored 20, passed, both dates today', () => {
    expect(resultatApresTentative(undefined, essai(20, 42, '14/03/2026'))).toMatchObject({
      note: 20,
      etat: 'reussi',
      date_reussite: '14/03/2026',
      date_delivrance: '14/03/2026',
      reference: 'CERT-VLN-MODULE2-0042',
    });
  });

  it('references: the last four digits of the millisecond clock', () => {
    expect(referenceCertificat('VLN', 'module5', 1_741_910_400_987)).toBe('CERT-VLN-MODULE5-0987');
    expect(referenceDiplome('VLN', 1_741_910_403_210)).toBe('DIPL-VLN-3210');
  });
});
