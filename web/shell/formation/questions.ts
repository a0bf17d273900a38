// The five quiz questions of a module, built from its definition. Options keep a fixed order, never
// shuffled: the answer sheet and the learner's memory of the test refer to positions.
import type { DefinitionChamp, DefinitionModule } from '../../modules/types';

/** Pass mark out of 20. */
export const noteMinimaleFormation = 14;
/** Points per right answer: five questions make 20. */
export const POINTS_PAR_QUESTION = 4;

/**
 * What the course, the help pages and the guide read of a module. Wider than the catalogue's type on
 * purpose: a module may have no document and no required field.
 */
export interface ModuleCours
  extends Pick<DefinitionModule, 'id' | 'nom' | 'objetCentral' | 'icone' | 'table'>,
    Partial<Pick<DefinitionModule, 'nomCourt'>> {
  champs: readonly Pick<DefinitionChamp, 'libelle' | 'obligatoire'>[];
  documents: readonly { nom: string }[];
}

export interface QuestionEvaluation {
  id: 'q1' | 'q2' | 'q3' | 'q4' | 'q5';
  enonce: string;
  options: readonly [string, string, string];
  /** Position of the right option, from 0. */
  bonneIndex: number;
  explication: string;
}

/** The label of the first required field, else of the first field, else "Référence". */
export function champQuestion(module: Pick<ModuleCours, 'champs'>): string {
  return (module.champs.find((c) => c.obligatoire === true) ?? module.champs[0])?.libelle || 'Référence';
}

/** The name of the module's first document, else one made from the module's name. */
export function documentQuestion(module: Pick<ModuleCours, 'nom' | 'documents'>): string {
  return module.documents[0]?.nom || `Document ${module.nom} A4`;
}

export function questionsEvaluation(module: ModuleCours): QuestionEvaluation[] {
  const { nom, objetCentral } = module;
  const f = champQuestion(module);
  const d = documentQuestion(module);
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${nom} » ?`,
      options: [objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonneIndex: 0,
      explication: `Le module « ${nom} » est dédié à la gestion complète de « ${objetCentral} » sur votre appareil.`,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${nom} » ?`,
      options: ['Clé API distante', f, 'Mot de passe serveur'],
      bonneIndex: 1,
      explication: `Le champ « ${f} » fait partie des informations métier saisies dans ce module.`,
    },
    {
      id: 'q3',
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', d, 'Une page web externe'],
      bonneIndex: 1,
      explication: `Chaque fiche ou liste permet d'éditer, d'imprimer et d'enregistrer en PDF A4 « ${d} ».`,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonneIndex: 0,
      explication:
        "Le mode formation isole strictement vos essais afin de ne jamais mélanger l'entraînement et vos vraies opérations.",
    },
    {
      id: 'q5',
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure de courant ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonneIndex: 1,
      explication:
        'La Fiche vierge papier permet de noter les opérations sur le terrain puis de les reporter proprement sans doublon.',
    },
  ];
}
