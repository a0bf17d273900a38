// The first-run assistant's rules: its initial values, the draft kept in local storage (never the
// PIN), the two validation texts and the organisation settings built from what was typed.
import { trouverPays } from '../forms/monnaie';
import type { StructureOrganisation } from '../documents/modele';

export const CLE_BROUILLON_ASSISTANT = 'zorvel-assistant-draft-v1';

export interface ValeursAssistant {
  etape: number;
  identifiant: string;
  pin: string;
  paysCode: string;
  nomOrganisme: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export const valeursInitialesAssistant: Readonly<ValeursAssistant> = Object.freeze({
  etape: 1,
  identifiant: 'proprietaire',
  pin: '',
  paysCode: 'CG',
  nomOrganisme: '',
  villeSignature: 'Brazzaville',
  signataireNom: '',
  signataireFonction: 'Le Directeur',
});

/** The drafted fields: everything but the PIN. */
type BrouillonAssistant = Omit<ValeursAssistant, 'pin'>;

const CHAMPS_TEXTE = [
  'identifiant',
  'nomOrganisme',
  'paysCode',
  'villeSignature',
  'signataireNom',
  'signataireFonction',
] as const;

const ERREURS_ASSISTANT = {
  identifiant: "L'identifiant Propriétaire est obligatoire.",
  pin: 'Le code PIN doit comporter exactement 6 chiffres.',
} as const;

/**
 * The values restored from a stored draft: each field only when its stored value has the right
 * type (the step also only when it is 1 or 2). An unreadable draft restores nothing.
 */
export function valeursDepuisBrouillon(texte: string | null): ValeursAssistant {
  const valeurs: ValeursAssistant = { ...valeursInitialesAssistant };
  if (texte === null) return valeurs;
  let lu: unknown;
  try {
    lu = JSON.parse(texte);
  } catch {
    return valeurs;
  }
  if (typeof lu !== 'object' || lu === null || Array.isArray(lu)) return valeurs;
  const brouillon = lu as Record<string, unknown>;
  // A hand-edited step of 7 would leave the assistant showing no fields at all.
  if (brouillon.etape === 1 || brouillon.etape === 2) valeurs.etape = brouillon.etape;
  for (const champ of CHAMPS_TEXTE) {
    const v = brouillon[champ];
    if (typeof v === 'string') valeurs[champ] = v;
  }
  return valeurs;
}

/** The draft's JSON text: every field but the PIN. */
export function texteBrouillon(valeurs: BrouillonAssistant): string {
  const brouillon: BrouillonAssistant = {
    etape: valeurs.etape,
    identifiant: valeurs.identifiant,
    nomOrganisme: valeurs.nomOrganisme,
    paysCode: valeurs.paysCode,
    villeSignature: valeurs.villeSignature,
    signataireNom: valeurs.signataireNom,
    signataireFonction: valeurs.signataireFonction,
  };
  return JSON.stringify(brouillon);
}

/** The first validation failure, with the field it is about; none when the values may be submitted. */
export function erreurAssistant(valeurs: Pick<ValeursAssistant, 'identifiant' | 'pin'>): { champ: 'identifiant' | 'pin'; texte: string } | null {
  if (valeurs.identifiant.trim() === '') return { champ: 'identifiant', texte: ERREURS_ASSISTANT.identifiant };
  if (!/^[0-9]{6}$/.test(valeurs.pin)) return { champ: 'pin', texte: ERREURS_ASSISTANT.pin };
  return null;
}

/** The organisation settings handed to the owner's creation; an unknown country falls back to the Congo. */
export function structureDepuisAssistant(valeurs: ValeursAssistant): StructureOrganisation {
  const pays = trouverPays(valeurs.paysCode);
  return {
    nomOrganisme: valeurs.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: `${pays.nom}\nDevise : ${pays.deviseAffichee} (${pays.devise})`,
    villeSignature: valeurs.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: valeurs.signataireNom.trim(),
    signataireFonction: valeurs.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}

function stockageLocal(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored draft's values; storage errors read as no draft. */
export function lireBrouillonAssistant(): ValeursAssistant {
  try {
    return valeursDepuisBrouillon(stockageLocal()?.getItem(CLE_BROUILLON_ASSISTANT) ?? null);
  } catch {
    return { ...valeursInitialesAssistant };
  }
}

/** Storage errors (full, denied) are ignored: the draft is a convenience, never a condition. */
export function ecrireBrouillonAssistant(valeurs: BrouillonAssistant): void {
  try {
    stockageLocal()?.setItem(CLE_BROUILLON_ASSISTANT, texteBrouillon(valeurs));
  } catch {
    /* see above */
  }
}

export function effacerBrouillonAssistant(): void {
  try {
    stockageLocal()?.removeItem(CLE_BROUILLON_ASSISTANT);
  } catch {
    /* see above */
  }
}
