// The record form's rules: a new record's defaults and draft, an edit's values, number entry, the
// computed fields, the validation messages and the record a save writes.
import { dateDuJour, validerDateFr } from '../../forms/dates';
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from '../types';

/** The form's values by field key; an edit carries the record's `id` besides. */
export type ValeursFormulaire = Record<string, unknown>;
export type ErreursFormulaire = Record<string, string>;

/** The local-storage key of a module's new-record draft: training has its own. */
export const cleBrouillon = (moduleId: string, modeFormation: boolean): string =>
  `zorvel-draft-${moduleId}-${modeFormation ? 'form' : 'op'}`;

/** A field's default: its generator, today for a date, the first option of a list, else empty. */
function valeurParDefaut(champ: DefinitionChamp): unknown {
  if (champ.auto) return champ.auto();
  if (champ.type === 'date') return dateDuJour();
  if ((champ.type === 'select' || champ.type === 'statut') && champ.options?.length) return champ.options[0];
  return '';
}

export function valeursParDefaut(config: Pick<DefinitionModule, 'champs'>): ValeursFormulaire {
  const valeurs: ValeursFormulaire = {};
  for (const champ of config.champs) valeurs[champ.cle] = valeurParDefaut(champ);
  return valeurs;
}

/**
 * Keys a draft never holds: a draft is what a user typed into a new record. A hand-edited or damaged
 * draft carrying one would give the new record another's id, or an op_uuid a writer takes for a
 * write already applied.
 */
const CLES_METADONNEES = ['id', 'op_uuid', 'version_enregistrement', 'cree_le', 'modifie_le', 'est_formation', 'est_exemple'];

/** The draft's stored text read back: an object of values, else nothing (missing or unreadable). */
export function lireTexteBrouillon(texte: string | null): ValeursFormulaire {
  if (!texte) return {};
  try {
    const lu: unknown = JSON.parse(texte);
    if (typeof lu !== 'object' || lu === null || Array.isArray(lu)) return {};
    const valeurs: ValeursFormulaire = {};
    for (const [cle, valeur] of Object.entries(lu)) {
      // "__proto__" would set the object's prototype instead of a value.
      if (!CLES_METADONNEES.includes(cle) && cle !== '__proto__') valeurs[cle] = valeur;
    }
    return valeurs;
  } catch {
    return {};
  }
}

/**
 * A new record's values: the draft, with every field it leaves missing or empty taken from the
 * defaults (generators run again at each opening).
 */
export function valeursNouvelleFiche(config: Pick<DefinitionModule, 'champs'>, brouillon: ValeursFormulaire): ValeursFormulaire {
  const valeurs: ValeursFormulaire = { ...brouillon };
  for (const champ of config.champs) {
    const v = valeurs[champ.cle];
    if (v === undefined || v === null || v === '') valeurs[champ.cle] = valeurParDefaut(champ);
  }
  return valeurs;
}

/** An edit's values: each field's stored value (missing gives ""), plus the record's id. */
export function valeursModification(config: Pick<DefinitionModule, 'champs'>, fiche: ValeursFiche): ValeursFormulaire {
  const valeurs: ValeursFormulaire = {};
  for (const champ of config.champs) valeurs[champ.cle] = fiche[champ.cle] ?? '';
  valeurs.id = fiche.id;
  return valeurs;
}

/** The version an edit starts from: the stored one, 1 when missing or unreadable. */
export function versionDeBase(fiche: ValeursFiche): number {
  const v = Number(fiche.version_enregistrement);
  return Number.isFinite(v) && v >= 1 ? Math.floor(v) : 1;
}

/** The values with each computed field set from the others. */
export function valeursCalculees(config: Pick<DefinitionModule, 'champs'>, valeurs: ValeursFormulaire): ValeursFormulaire {
  const resultat: ValeursFormulaire = { ...valeurs };
  for (const champ of config.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(valeurs);
  }
  return resultat;
}

// Number entry. Unlike the readers of stored values and CSV cells, typing keeps digits and the minus
// sign only: a typed "12,5" is 125. The field shows the grouped whole part while it has no focus.

const BLANCS = /[\s\u00a0\u202f]/gu;

/** A typed amount or count: a number, or "" for nothing readable. */
export function lireNombreSaisi(texte: string): number | '' {
  const chiffres = String(texte).replace(BLANCS, '').replace(',', '.').replace(/[^0-9-]/g, '');
  if (chiffres === '' || chiffres === '-') return '';
  const n = Number(chiffres);
  return Number.isFinite(n) ? n + 0 : '';
}

/** A stored amount or count as the field shows it without the focus: "-1 250 000". */
export function afficherNombreSaisi(valeur: unknown): string {
  if (valeur === null || valeur === undefined || valeur === '') return '';
  const texte = String(valeur);
  const n = Number(texte.replace(BLANCS, '').replace(',', '.'));
  if (!Number.isFinite(n)) return texte;
  const entier = Math.trunc(Math.abs(n));
  const groupes = BigInt(entier)
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return `${n < 0 ? '-' : ''}${groupes}`;
}

const estVide = (v: unknown) => v === undefined || v === null || String(v).trim() === '';

export const messageObligatoire = (libelle: string) => `Le champ « ${libelle} » est obligatoire.`;
export const messageNegatif = (libelle: string) => `Le champ « ${libelle} » ne peut pas être négatif.`;

/** At most one error per field, in field order, over the computed values. */
export function validerFormulaire(config: Pick<DefinitionModule, 'champs'>, valeurs: ValeursFormulaire): ErreursFormulaire {
  const erreurs: ErreursFormulaire = {};
  for (const champ of config.champs) {
    const v = valeurs[champ.cle];
    if (champ.obligatoire && estVide(v)) {
      erreurs[champ.cle] = messageObligatoire(champ.libelle);
    } else if (champ.type === 'date' && !estVide(v)) {
      const r = validerDateFr(String(v));
      if (!r.valide) erreurs[champ.cle] = r.erreur;
    } else if ((champ.type === 'entier' || champ.type === 'montant') && !estVide(v) && Number(v) < 0) {
      erreurs[champ.cle] = messageNegatif(champ.libelle);
    }
  }
  return erreurs;
}

/** The record a save writes: the computed values as an ordinary record, with the edited id. */
export function ficheAEnregistrer(valeursAvecCalculs: ValeursFormulaire, idEdite: string | null): ValeursFormulaire {
  const fiche: ValeursFormulaire = { ...valeursAvecCalculs, est_exemple: false };
  if (idEdite !== null) fiche.id = idEdite;
  else delete fiche.id;
  return fiche;
}

/** The keyboard a text control asks for: telephone for phone keys, numeric for amounts and counts. */
export function genreSaisie(champ: Pick<DefinitionChamp, 'cle' | 'type'>): 'tel' | 'numerique' | 'texte' {
  if (/telephone|tel|whatsapp/.test(champ.cle)) return 'tel';
  if (champ.type === 'montant' || champ.type === 'entier') return 'numerique';
  return 'texte';
}
