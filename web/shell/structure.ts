// The organisation settings every screen and document reads: the defaults, and the one rule by which
// a stored or received record is laid over them.
import type { StructureOrganisation } from '../documents/modele';

export const structureParDefaut: Readonly<StructureOrganisation> = Object.freeze({
  nomOrganisme: 'Mon Entreprise',
  niveaux: Object.freeze([]) as unknown as string[],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: 'Le Responsable',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
});

const CHAMPS_TEXTE = [
  'nomOrganisme',
  'paysCode',
  'devise',
  'mentionsDroite',
  'villeSignature',
  'signataireTitre',
  'signataireNom',
  'signataireFonction',
  'logoDataUrl',
  'signatureDataUrl',
  'cachetDataUrl',
] as const;
const CHAMPS_BOOLEENS = ['afficherLogo', 'apposerSignature', 'apposerCachet'] as const;

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * `structureParDefaut` with the record's fields laid over it. The record comes from the database, a
 * backup or the owner's host: a field of the wrong type (a hand-edited row, an older or forged
 * record) keeps its default rather than break every screen and document that reads it; fields this
 * version does not know are kept as they came. Anything but an object gives the defaults.
 */
export function structureSurDefauts(enregistrement: unknown): StructureOrganisation {
  const resultat: StructureOrganisation = { ...structureParDefaut, niveaux: [] };
  if (!estObjet(enregistrement)) return resultat;
  const connus = new Set<string>([...CHAMPS_TEXTE, ...CHAMPS_BOOLEENS, 'niveaux']);
  for (const [cle, valeur] of Object.entries(enregistrement)) {
    if (!connus.has(cle) && cle !== '__proto__') (resultat as unknown as Record<string, unknown>)[cle] = valeur;
  }
  for (const cle of CHAMPS_TEXTE) {
    const valeur = enregistrement[cle];
    if (typeof valeur === 'string') resultat[cle] = valeur;
  }
  for (const cle of CHAMPS_BOOLEENS) {
    const valeur = enregistrement[cle];
    if (typeof valeur === 'boolean') resultat[cle] = valeur;
  }
  const niveaux = enregistrement.niveaux;
  if (Array.isArray(niveaux)) resultat.niveaux = niveaux.filter((n): n is string => typeof n === 'string');
  return resultat;
}
