// The screens of the application, how the frame shows each one, and who may open it.
import type { DroitsRole } from '../team/roles';

export type EcranId =
  | 'accueil'
  | 'module'
  | 'parametres'
  | 'mises_a_jour'
  | 'equipe'
  | 'journal'
  | 'formation'
  | 'aide'
  | 'apropos';

type RoleEcran = 'racine' | 'module_principal' | 'secondaire';
type BarreEcran = 'superieure' | 'contextuelle' | 'inferieure';

export interface EntreeEcran {
  ecran: EcranId;
  role: RoleEcran;
  titreDefaut: string;
  estSecondaire: boolean;
  pointsEntree: readonly string[];
  destinationsSortie: readonly string[];
  comportementRetour: string;
  comportementFermer: string;
  protectionSaisie: boolean;
  barresRequises: readonly BarreEcran[];
  afficherBarreContextuelle: boolean;
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
}

const RETOUR_SECONDAIRE = "Dépile l'historique réel";
const FERMER_SECONDAIRE = "Revient à l'écran précédent";

/** A secondary screen: context bar with its home button, no bottom bar. */
function secondaire(
  ecran: EcranId,
  titreDefaut: string,
  pointsEntree: readonly string[],
  destinationsSortie: readonly string[],
  comportementRetour = RETOUR_SECONDAIRE,
): EntreeEcran {
  return {
    ecran,
    role: 'secondaire',
    titreDefaut,
    estSecondaire: true,
    pointsEntree,
    destinationsSortie,
    comportementRetour,
    comportementFermer: FERMER_SECONDAIRE,
    protectionSaisie: false,
    barresRequises: ['superieure', 'contextuelle'],
    afficherBarreContextuelle: true,
    afficherBarreInferieure: false,
    afficherBoutonAccueil: true,
  };
}

export const registreEcrans: Readonly<Record<EcranId, Readonly<EntreeEcran>>> = Object.freeze({
  accueil: {
    ecran: 'accueil',
    role: 'racine',
    titreDefaut: 'Tableau de bord',
    estSecondaire: false,
    pointsEntree: ['demarrage', 'menu_modules', 'menu_plus', 'bouton_accueil'],
    destinationsSortie: ['module', 'parametres', 'mises_a_jour', 'equipe', 'journal', 'formation', 'aide', 'apropos'],
    comportementRetour: "Reste sur l'écran d'accueil sans éjection sur l'écran d'accueil du téléphone",
    comportementFermer: 'N/A (racine)',
    protectionSaisie: false,
    barresRequises: ['superieure', 'inferieure'],
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
  },
  module: {
    ecran: 'module',
    role: 'module_principal',
    titreDefaut: 'Module métier',
    estSecondaire: false,
    pointsEntree: ['barre_inferieure', 'menu_modules', 'menu_plus', 'accueil'],
    destinationsSortie: ['formulaire', 'fiche', 'apercu_pdf', 'accueil', 'precedent'],
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue active sans perte silencieuse',
    protectionSaisie: true,
    barresRequises: ['superieure', 'inferieure'],
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
  },
  parametres: secondaire(
    'parametres',
    'Paramètres',
    ['menu_modules', 'menu_plus', 'barre_superieure'],
    ['precedent', 'accueil', 'mises_a_jour'],
    "Dépile l'historique réel sans perte de contexte",
  ),
  mises_a_jour: secondaire(
    'mises_a_jour',
    'Mises à jour & Nouveautés',
    ['menu_modules', 'menu_plus', 'parametres', 'apropos', 'accueil'],
    ['precedent', 'accueil'],
  ),
  equipe: secondaire('equipe', 'Équipe & Wi-Fi local', ['menu_modules', 'menu_plus'], ['precedent', 'accueil']),
  journal: secondaire('journal', "Journal d'audit SHA-256", ['menu_modules', 'menu_plus'], ['precedent', 'accueil']),
  formation: secondaire(
    'formation',
    'Formation hors ligne',
    ['menu_modules', 'menu_plus', 'module'],
    ['precedent', 'accueil', 'apercu_pdf'],
  ),
  aide: secondaire('aide', 'Aide interactive', ['menu_modules', 'menu_plus', 'accueil'], ['precedent', 'accueil', 'mises_a_jour']),
  apropos: secondaire('apropos', 'À propos', ['menu_modules', 'menu_plus'], ['precedent', 'accueil', 'mises_a_jour']),
});

function estEcranId(valeur: unknown): valeur is EcranId {
  return typeof valeur === 'string' && Object.prototype.hasOwnProperty.call(registreEcrans, valeur);
}

/**
 * Whether the current account may open a screen. The three administrative screens need their right
 * and are never opened on a collaborator's device; the others are always open. The frame shows no
 * entry for a refused screen, and those screens render nothing unless this holds.
 */
export function peutOuvrirEcran(ecran: string, droits: DroitsRole, modeSecondaire: boolean): boolean {
  switch (ecran) {
    case 'equipe':
      return droits.peutGererEquipe && !modeSecondaire;
    case 'journal':
      return droits.peutVoirAudit && !modeSecondaire;
    case 'parametres':
      return droits.peutGererParametres && !modeSecondaire;
    default:
      return estEcranId(ecran);
  }
}
