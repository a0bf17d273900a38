// The built-in release notes, readable without Internet, and how the updates screen filters them.
import { identiteApplication } from '../identite';
import { PHRASE_GARANTIE_MAJ } from './textes';

export type CategorieChangement = 'Nouveautés' | 'Améliorations' | 'Corrections';

interface Changement {
  readonly categorie: CategorieChangement;
  readonly texte: string;
}

interface VersionNotes {
  readonly version: string;
  /** JJ/MM/AAAA */
  readonly date: string;
  readonly resume: string;
  readonly changements: readonly Changement[];
}

interface NotesDeVersion {
  readonly garantie: string;
  /** Newest first. */
  readonly versions: readonly VersionNotes[];
}

export const journalNouveautes: NotesDeVersion = {
  garantie: PHRASE_GARANTIE_MAJ,
  versions: [
    {
      version: '2.2.0',
      date: '02/12/2026',
      resume:
        'Version complète prête à travailler sans connexion Internet avec vos 5 espaces métier (Membres, Entreprises & Adhésions, Opportunités & Recommandations, Conseils, Mentorat & Entraide, Rencontres, Clubs & Événements, Cotisations & Caisse de Solidarité).',
      changements: [
        {
          categorie: 'Nouveautés',
          texte:
            "Vos 5 espaces de travail sont prêts dès l'ouverture : Membres, Entreprises & Adhésions, Opportunités & Recommandations, Conseils, Mentorat & Entraide, Rencontres, Clubs & Événements, Cotisations & Caisse de Solidarité.",
        },
        {
          categorie: 'Nouveautés',
          texte:
            'Aperçu sur feuille A4, impression directe et enregistrement en document PDF propre pour vos fiches, vos tableaux, vos certificats et vos bilans.',
        },
        {
          categorie: 'Nouveautés',
          texte:
            'Nouvel écran Mises à jour et Nouveautés pour vérifier en un clic si une amélioration officielle est disponible, sans jamais perdre vos données.',
        },
        {
          categorie: 'Nouveautés',
          texte:
            "Partage d'équipe sur votre réseau local en 3 gestes avec code court à 6 chiffres et reconnexion automatique.",
        },
        {
          categorie: 'Améliorations',
          texte:
            "Formulaires rapides sur téléphone (deux ou trois cases côte à côte), masquage automatique des barres du bas à l'ouverture du clavier et montants clairs.",
        },
        {
          categorie: 'Corrections',
          texte:
            "Le bouton Retour du téléphone ferme proprement la fenêtre ouverte sans jamais vous faire sortir brusquement de l'application.",
        },
      ],
    },
  ],
};

/** The notes as the screen shows them: the newest entry always names the running version. */
export function modeleEcranMaj(version: string = identiteApplication.version): NotesDeVersion {
  const [premiere, ...suivantes] = journalNouveautes.versions;
  return {
    garantie: journalNouveautes.garantie,
    versions: premiere ? [{ ...premiere, version }, ...suivantes] : [],
  };
}

/** The screen's tabs, in order, with their test-id suffix (the label in lower case, no accents). */
export const FILTRES_NOUVEAUTES = [
  { libelle: 'Tout', id: 'tout' },
  { libelle: 'Nouveautés', id: 'nouveautes' },
  { libelle: 'Améliorations', id: 'ameliorations' },
  { libelle: 'Corrections', id: 'corrections' },
] as const;

export type FiltreNouveautes = (typeof FILTRES_NOUVEAUTES)[number]['libelle'];

/** Each version with only the changes of `filtre` ("Tout" keeps all); versions left empty are dropped. */
export function filtrerNouveautes(versions: readonly VersionNotes[], filtre: FiltreNouveautes): VersionNotes[] {
  const gardees: VersionNotes[] = [];
  for (const v of versions) {
    const changements = filtre === 'Tout' ? v.changements : v.changements.filter((c) => c.categorie === filtre);
    if (changements.length > 0) gardees.push({ ...v, changements });
  }
  return gardees;
}
