// What the course prints: a module's written test and its answer sheet (A4 documents made of
// sections), and the certificate and diploma as the viewer and the title builders read them.
import type { ModeOfficielZorvel } from '../../documents/FeuilleA4';
import type { DocumentA4, SectionDocument, StructureOrganisation } from '../../documents/modele';
import type { Orientation } from '../../documents/preferences';
import type { TitreFormation } from '../../documents/titres';
import { identiteApplication, marqueEditeur } from '../../identite';
import type { ResultatModuleFormation } from '../../store/formation';
import { referenceDiplome } from './notation';
import { noteMinimaleFormation, questionsEvaluation, type ModuleCours } from './questions';

export type GenreEvaluation = 'sujet' | 'corrige';

interface ContexteEvaluation {
  apprenant: string;
  /** The stored best mark (answer sheet only). */
  noteStockee?: number;
  structure: StructureOrganisation;
  orientation: Orientation;
  /** Today as JJ/MM/AAAA. */
  aujourdhui: string;
}

/** The written test ("sujet") or the answer sheet ("corrige") of a module. */
export function documentEvaluation(genre: GenreEvaluation, module: ModuleCours, c: ContexteEvaluation): DocumentA4 {
  const { nom, objetCentral } = module;
  const corrige = genre === 'corrige';
  const consignes: SectionDocument = corrige
    ? {
        titre: 'Rappel pédagogique & barème (/20)',
        paragraphes: [
          `Apprenant : ${c.apprenant} · Module évalué : ${nom} (${objetCentral}).`,
          `Note validée : ${c.noteStockee ?? 0}/20 (seuil officiel : ${noteMinimaleFormation}/20 — 4 points par bonne réponse).`,
        ],
        encadre: 'simple',
      }
    : {
        titre: "Consignes de l'évaluation (/20)",
        paragraphes: [
          `Apprenant : ${c.apprenant} · Module : ${nom} (${objetCentral}).`,
          `Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : ${noteMinimaleFormation}/20).`,
        ],
        encadre: 'simple',
      };
  const questions: SectionDocument[] = questionsEvaluation(module).map((q, i) => {
    const titre = `Question ${i + 1}/5 — ${q.enonce}`;
    if (!corrige) return { titre, paragraphes: [], points: q.options.map((o) => `[ ] ${o}`) };
    return {
      titre,
      paragraphes: [`Bonne réponse : ${q.options[q.bonneIndex]}`, `Explication : ${q.explication}`],
      points: q.options.map((o, j) => `${j === q.bonneIndex ? '[X]' : '[ ]'} ${o}`),
      encadre: 'juridique',
    };
  });
  return {
    titre: corrige ? `Corrigé officiel d'évaluation — ${nom}` : `Sujet d'évaluation officielle — ${nom}`,
    sousTitre: `${identiteApplication.nom} · Formation hors ligne certifiante`,
    reference: `${corrige ? 'CORR' : 'SUJ'}-${identiteApplication.prefixeHwid}-${module.id.toUpperCase()}`,
    dateDocument: c.aujourdhui,
    structure: c.structure,
    orientation: c.orientation,
    typeDocument: 'fiche',
    entetes: [],
    lignes: [],
    sections: [consignes, ...questions],
    signable: false,
  };
}

/** "sujet-module2-vln.pdf": the same name whatever the orientation. */
export function nomFichierEvaluation(genre: GenreEvaluation, moduleId: string): string {
  return `${genre}-${moduleId}-${identiteApplication.prefixeHwid.toLowerCase()}.pdf`;
}

/** The certificate of a passed module, from its stored result. */
export function titreCertificat(module: Pick<ModuleCours, 'nom'>, r: ResultatModuleFormation, apprenant: string): TitreFormation {
  return {
    typeTitre: 'certificat',
    apprenant,
    moduleNom: module.nom,
    note: r.note ?? 0,
    dateReussite: r.dateReussite ?? '',
    dateDelivrance: r.dateDelivrance ?? '',
    reference: r.reference ?? '',
  };
}

/** The diploma: dated today, with a reference made at each opening and never stored. */
export function titreDiplome(apprenant: string, maintenantMs: number, aujourdhui: string): TitreFormation {
  return {
    typeTitre: 'diplome',
    apprenant,
    dateReussite: aujourdhui,
    dateDelivrance: aujourdhui,
    reference: referenceDiplome(identiteApplication.prefixeHwid, maintenantMs),
  };
}

/**
 * What the viewer's certificate mode shows under the title: the preview's own short sentence (the
 * saved PDF and the printed page carry the builders' longer one).
 */
export function modeOfficielTitre(t: TitreFormation): ModeOfficielZorvel {
  const { nom } = identiteApplication;
  const corpsTexte =
    t.typeTitre === 'diplome'
      ? `${marqueEditeur} certifie que ${t.apprenant} a réussi l'intégralité des 5 modules de formation officielle à l'utilisation de ${nom}.`
      : `${marqueEditeur} certifie que ${t.apprenant} a réussi le module « ${t.moduleNom ?? ''} » de ${nom} avec la note vérifiée de ${t.note ?? 0}/20.`;
  return { apprenant: t.apprenant, corpsTexte, dateReussite: t.dateReussite };
}
