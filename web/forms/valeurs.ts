// Which fields hold money, and how any field value is written in lists, record sheets and documents.
import { analyserNombreStocke, DEVISE_PAR_DEFAUT, formaterMontant, formaterNombreFr, lireNombre } from './monnaie';

/** The smallest description of a field that display needs. */
interface ChampValeur {
  cle: string;
  libelle?: string;
  type?: string;
}

// Keys of counts, rates and durations: even when computed or whole numbers they are never money.
const MOTS_NON_MONETAIRES = [
  'pct',
  'pourcent',
  'taux',
  'nb_',
  'nombre_',
  'quantite',
  'qte',
  'duree',
  'mois',
  'jour',
  'heure',
  'age',
  'note',
  'score',
  'km',
  'kilometr',
  'annee',
];

const MOTS_MONETAIRES = [
  'montant',
  'solde',
  'total',
  'verse',
  'attendu',
  'arriere',
  'avance',
  'cout',
  'prix',
  'valeur',
  'recette',
  'charge',
  'benefice',
  'marge',
  'reste',
  'acompte',
  'tarif',
  'frais',
  'cotisation',
  'loyer',
  'salaire',
  'caution',
  'plafond',
  'contrib',
  'penalite',
  'amende',
];

export function estChampMontant(cle: string, type?: string): boolean {
  if (type === 'montant') return true;
  const k = (cle ?? '').toLowerCase();
  if (MOTS_NON_MONETAIRES.some((m) => k.includes(m))) return false;
  if (type === 'calcule' || type === 'entier' || type === 'decimal') return MOTS_MONETAIRES.some((m) => k.includes(m));
  return false;
}

/** The display form of a value; "—" stands for an absent or empty value. */
export function formaterValeur(champ: ChampValeur, valeur: unknown, devise: string = DEVISE_PAR_DEFAUT): string {
  // The stored text read with its group blanks, decimal comma or exponent ("12 500", "1 234,56",
  // "2e3"), as the totals read it, then rounded as money is.
  if (estChampMontant(champ.cle, champ.type)) return formaterMontant(lireNombre(valeur), devise);
  if (valeur === null || valeur === undefined || String(valeur).trim() === '') return '—';
  if (champ.type === 'entier' || champ.type === 'decimal') {
    const n = analyserNombreStocke(valeur);
    if (n !== null) {
      const texte = formaterNombreFr(n, champ.type === 'entier' ? 0 : 2);
      // A small negative value that rounds to zero is written 0, not -0.
      return /^-0$/.test(texte) ? '0' : texte;
    }
  }
  return String(valeur).trim() || '—';
}
