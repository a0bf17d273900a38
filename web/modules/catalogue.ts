// What start-up knows of each business module: its id, its table and its list columns (the first
// four are indexed). The database schema, the record counts and navigation need no more, so the
// field definitions load with the screens that show them. Menu order.
import type { DefinitionModule, IdModule } from './types';

type EntreeCatalogue = Pick<DefinitionModule, 'id' | 'table' | 'colonnes'>;

export const ENTREE_MEMBRES = {
  id: 'module1',
  table: 'membres_farnolt',
  colonnes: ['num_membre', 'nom_entrepreneur', 'entreprise_activite', 'secteur_membre', 'quartier_ville', 'cotisation_annuelle'],
} as const satisfies EntreeCatalogue;
export const ENTREE_OPPORTUNITES = {
  id: 'module2',
  table: 'opportunites_affaires_reseau',
  colonnes: ['ref_opportunite', 'date_partage', 'intitule_affaire', 'membre_emetteur', 'membre_beneficiaire', 'montant_estime'],
} as const satisfies EntreeCatalogue;
export const ENTREE_MENTORAT = {
  id: 'module3',
  table: 'seances_conseil_mentorat',
  colonnes: ['code_seance', 'date_conseil', 'thematique_conseil', 'mentor_animateur', 'domaine_appui', 'nb_participants'],
} as const satisfies EntreeCatalogue;
export const ENTREE_RENCONTRES = {
  id: 'module4',
  table: 'rencontres_club_entrepreneurs',
  colonnes: ['code_rencontre', 'date_rencontre', 'titre_rencontre', 'format_rencontre', 'presents_inscrits', 'budget_rencontre'],
} as const satisfies EntreeCatalogue;
export const ENTREE_SOLIDARITE = {
  id: 'module5',
  table: 'caisse_solidarite_entrepreneurs',
  colonnes: ['num_operation', 'date_operation', 'membre_concerne', 'type_mouvement', 'montant_attendu', 'montant_verse'],
} as const satisfies EntreeCatalogue;

export const catalogueModules: readonly EntreeCatalogue[] = [
  ENTREE_MEMBRES,
  ENTREE_OPPORTUNITES,
  ENTREE_MENTORAT,
  ENTREE_RENCONTRES,
  ENTREE_SOLIDARITE,
];

/** Names of the five module tables: the only tables collaborators and record writes may touch. */
export const tablesModules: readonly string[] = catalogueModules.map((m) => m.table);

export function estIdModule(id: unknown): id is IdModule {
  return typeof id === 'string' && catalogueModules.some((m) => m.id === id);
}
