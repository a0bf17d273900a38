// The organisation settings' defaults, how a stored record is laid over them, and the country
// choice. Rows reach here from the database, a backup of any origin or the host's snapshot, so each
// field is taken only when it has its default's type: a hand-edited file cannot put a number where
// every document expects a text.
import type { StructureOrganisation } from './modele';
import { trouverPays, type PaysDevise } from '../forms/pays';

/** The header notes of a country: its name, then its currency label with the ISO code. */
function mentionsPays(pays: PaysDevise): string {
  return `${pays.nom}\nDevise : ${pays.deviseAffichee} (${pays.devise})`;
}

export const structureParDefaut: Readonly<StructureOrganisation> = Object.freeze({
  nomOrganisme: 'Mon Entreprise',
  niveaux: [],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: mentionsPays(trouverPays('CG')),
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: 'Le Responsable',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
});

type CleTexte = {
  [K in keyof StructureOrganisation]-?: StructureOrganisation[K] extends string ? K : never;
}[keyof StructureOrganisation];
type CleDrapeau = {
  [K in keyof StructureOrganisation]-?: StructureOrganisation[K] extends boolean ? K : never;
}[keyof StructureOrganisation];
export type CleImage = 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';

const CLES_TEXTE: readonly CleTexte[] = [
  'nomOrganisme',
  'paysCode',
  'devise',
  'mentionsDroite',
  'villeSignature',
  'signataireTitre',
  'signataireNom',
  'signataireFonction',
];
const CLES_DRAPEAU: readonly CleDrapeau[] = ['afficherLogo', 'apposerSignature', 'apposerCachet'];
const CLES_IMAGE: readonly CleImage[] = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'];

const propre = (objet: object, cle: string): unknown =>
  Object.prototype.hasOwnProperty.call(objet, cle) ? (objet as Record<string, unknown>)[cle] : undefined;

/**
 * `structureParDefaut` with the stored record laid over it: a missing field, or one of another type,
 * keeps its default; anything that is not an object gives the defaults. Fields outside the record
 * are left behind. The images stay as stored: every document checks them again before drawing.
 */
export function superposerStructure(stockee: unknown): StructureOrganisation {
  const resultat: StructureOrganisation = { ...structureParDefaut, niveaux: [] };
  if (typeof stockee !== 'object' || stockee === null || Array.isArray(stockee)) return resultat;
  for (const cle of CLES_TEXTE) {
    const v = propre(stockee, cle);
    if (typeof v === 'string') resultat[cle] = v;
  }
  for (const cle of CLES_DRAPEAU) {
    const v = propre(stockee, cle);
    if (typeof v === 'boolean') resultat[cle] = v;
  }
  for (const cle of CLES_IMAGE) {
    const v = propre(stockee, cle);
    if (typeof v === 'string') resultat[cle] = v;
  }
  const niveaux = propre(stockee, 'niveaux');
  if (Array.isArray(niveaux)) resultat.niveaux = niveaux.filter((n): n is string => typeof n === 'string');
  return resultat;
}

/**
 * The settings after a country is chosen: its code, its currency label, and its two header lines in
 * place of the notes typed before. An unknown code reads as the Republic of the Congo.
 */
export function choisirPays(structure: StructureOrganisation, code: string): StructureOrganisation {
  const pays = trouverPays(code);
  return { ...structure, paysCode: pays.code, devise: pays.deviseAffichee, mentionsDroite: mentionsPays(pays) };
}
