// Countries the organisation may work in and their currency: start-up reads the settings' country.

export interface PaysDevise {
  nom: string;
  /** ISO 3166 alpha-2 code: the key kept in the organisation settings. */
  code: string;
  indicatif: string;
  /** ISO 4217 code. */
  devise: string;
  /** Label written after amounts. */
  deviseAffichee: string;
}

/** The two CFA franc zones, then the Democratic Republic of the Congo: the order of the country lists. */
export const paysDisponibles: readonly PaysDevise[] = [
  { nom: 'Cameroun', code: 'CM', indicatif: '+237', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République centrafricaine', code: 'CF', indicatif: '+236', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'République du Congo', code: 'CG', indicatif: '+242', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Gabon', code: 'GA', indicatif: '+241', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Tchad', code: 'TD', indicatif: '+235', devise: 'XAF', deviseAffichee: 'FCFA' },
  { nom: 'Bénin', code: 'BJ', indicatif: '+229', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Burkina Faso', code: 'BF', indicatif: '+226', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: "Côte d'Ivoire", code: 'CI', indicatif: '+225', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Mali', code: 'ML', indicatif: '+223', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Niger', code: 'NE', indicatif: '+227', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Sénégal', code: 'SN', indicatif: '+221', devise: 'XOF', deviseAffichee: 'FCFA' },
  { nom: 'Togo', code: 'TG', indicatif: '+228', devise: 'XOF', deviseAffichee: 'FCFA' },
  {
    nom: 'République démocratique du Congo',
    code: 'CD',
    indicatif: '+243',
    devise: 'CDF',
    deviseAffichee: 'CDF',
  },
];

/** Entry used when a stored code is unknown, empty or absent. */
const PAYS_PAR_DEFAUT = paysDisponibles[2];

/** Default currency label of the organisation. */
export const DEVISE_PAR_DEFAUT = 'FCFA';

export function trouverPays(code?: string | null): PaysDevise {
  return paysDisponibles.find((p) => p.code === code) ?? PAYS_PAR_DEFAUT;
}

/** How an entry reads in a country list: "Gabon (+241 — FCFA)". */
export function libellePays(pays: PaysDevise): string {
  return `${pays.nom} (${pays.indicatif} — ${pays.deviseAffichee})`;
}
