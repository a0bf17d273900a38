// The catalogue's record types: each business module is a compiled-in constant that the record screen,
// the database schema, the samples, the dashboard and the help pages read; none is written for one module.

export type IdModule = 'module1' | 'module2' | 'module3' | 'module4' | 'module5';

export type TypeChamp = 'texte' | 'textarea' | 'date' | 'select' | 'statut' | 'montant' | 'entier' | 'calcule';

/** A record's values by field key, as the store and the form hold them (metadata may ride along). */
export type ValeursFiche = Readonly<Record<string, unknown>>;

/** A sample record: field keys of its module only, in field order. */
export type FicheExemple = Readonly<Record<string, string | number>>;

export interface DefinitionChamp {
  cle: string;
  libelle: string;
  type: TypeChamp;
  obligatoire?: boolean;
  court?: boolean;
  /** Choices of a `select` or `statut` field; the first one is a new record's default. */
  options?: readonly string[];
  /** Default value of the field in a new record and in a CSV row that leaves it empty. */
  auto?: () => string;
  /** Value of a `calcule` field, from the record's other values. */
  calcule?: (valeurs: ValeursFiche) => number;
}

export interface Indicateur {
  libelle: string;
  estMontant?: boolean;
  /** Written after a value that is not an amount ("séances", "%"); none of the catalogue's figures has one yet. */
  unite?: string;
  formule: (fiches: readonly ValeursFiche[]) => number;
}

export interface DefinitionModule {
  id: IdModule;
  nom: string;
  nomCourt: string;
  icone: string;
  table: string;
  objetCentral: string;
  champs: readonly DefinitionChamp[];
  /** Six field keys; the first four also index the module's table, the first is the display reference. */
  colonnes: readonly [string, string, string, string, string, string];
  triDefaut: { colonne: string; sens: 'asc' | 'desc' };
  indicateurs: readonly Indicateur[];
  documents: readonly [{ nom: string }];
  exemples: readonly [FicheExemple, FicheExemple, FicheExemple];
}
