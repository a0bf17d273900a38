// Marking a quiz and what the stored result becomes: the best mark is kept, the certificate
// reference is fixed at the first attempt (even a failed one), the pass dates at the first pass.
import type { ResultatFormation, ResultatModuleFormation } from '../../store/formation';
import { idResultatFormation } from '../../store/formation';
import { noteMinimaleFormation, POINTS_PAR_QUESTION, type QuestionEvaluation } from './questions';

export const MESSAGE_REPONSES_INCOMPLETES = "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

/** Chosen option per question id. */
export type ReponsesQuiz = Readonly<Record<string, number | undefined>>;

interface Correction {
  bonnes: number;
  /** The attempt's mark out of 20. */
  note: number;
}

/** The attempt's mark, or null while a question has no answer. */
export function corrigerQuiz(questions: readonly QuestionEvaluation[], reponses: ReponsesQuiz): Correction | null {
  if (questions.some((q) => typeof reponses[q.id] !== 'number')) return null;
  const bonnes = questions.filter((q) => reponses[q.id] === q.bonneIndex).length;
  return { bonnes, note: bonnes * POINTS_PAR_QUESTION };
}

/** The last four digits of the millisecond clock. */
function quatreChiffres(maintenantMs: number): string {
  return String(Math.trunc(Math.abs(maintenantMs))).slice(-4).padStart(4, '0');
}

export function referenceCertificat(prefixe: string, moduleId: string, maintenantMs: number): string {
  return `CERT-${prefixe}-${moduleId.toUpperCase()}-${quatreChiffres(maintenantMs)}`;
}

export function referenceDiplome(prefixe: string, maintenantMs: number): string {
  return `DIPL-${prefixe}-${quatreChiffres(maintenantMs)}`;
}

export interface Tentative {
  apprenant: string;
  moduleId: string;
  note: number;
  prefixe: string;
  maintenantMs: number;
  /** Today as JJ/MM/AAAA. */
  aujourdhui: string;
}

/** The row stored after an attempt, from the row stored before it (none at the first attempt). */
export function resultatApresTentative(precedent: ResultatModuleFormation | undefined, t: Tentative): ResultatFormation {
  const note = Math.max(precedent?.note ?? 0, t.note);
  const reussi = note >= noteMinimaleFormation;
  const ligne: ResultatFormation = {
    id: idResultatFormation(t.apprenant, t.moduleId),
    apprenant_id: t.apprenant,
    module_id: t.moduleId,
    etat: reussi ? 'reussi' : 'en_cours',
    note,
    reference: precedent?.reference ?? referenceCertificat(t.prefixe, t.moduleId, t.maintenantMs),
  };
  // The first pass dates both; a later attempt, passed or not, keeps them.
  const dateReussite = precedent?.dateReussite ?? (reussi ? t.aujourdhui : undefined);
  const dateDelivrance = precedent?.dateDelivrance ?? (reussi ? t.aujourdhui : undefined);
  if (dateReussite !== undefined) ligne.date_reussite = dateReussite;
  if (dateDelivrance !== undefined) ligne.date_delivrance = dateDelivrance;
  return ligne;
}

/** The message after an attempt, from the attempt's own mark (not the stored best). */
export function messageTentative(nomModule: string, c: Correction): string {
  return c.note >= noteMinimaleFormation
    ? `Évaluation réussie pour « ${nomModule} » : ${c.note}/20 (${c.bonnes}/5 bonnes réponses). Certificat et corrigé officiels débloqués !`
    : `Note obtenue : ${c.note}/20 (${c.bonnes}/5). Le seuil requis est de ${noteMinimaleFormation}/20 — relisez le sujet ou le guide et réessayez.`;
}

/** The state a module's card shows. */
export function etatCarte(note: number | undefined): { badge: string; couleur: 'vert' | 'orange' } {
  if (note === undefined) return { badge: 'À commencer', couleur: 'orange' };
  return note >= noteMinimaleFormation ? { badge: 'Réussi', couleur: 'vert' } : { badge: 'À reprendre', couleur: 'orange' };
}

export const estReussi = (r: ResultatModuleFormation | undefined): boolean =>
  r?.note !== undefined && r.note >= noteMinimaleFormation;
