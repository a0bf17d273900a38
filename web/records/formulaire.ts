// The record form's rules: a new record's defaults and draft, an edit's values, number entry, the
// computed fields, the validation messages and the record a save writes.
import { dateDuJour, validerDateFr } from '../forms/dates';
import { analyserNombreStocke, grouperMilliers, nombreDecimal } from '../forms/monnaie';
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from '../modules/types';
import { opDeLigne } from '../store/regles-identite';
import type { LigneDeBase } from './ecriture';

/** The form's values by field key; an edit carries the record's `id` besides. */
export type ValeursFormulaire = Record<string, unknown>;
export type ErreursFormulaire = Record<string, string>;

const estNombreSaisi = (champ: Pick<DefinitionChamp, 'type'>) => champ.type === 'montant' || champ.type === 'entier';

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

/**
 * An edit's values: each field's stored value (missing gives ""), plus the record's id. An amount or
 * a count stored as a text the lists read as a number ("2e3", "12\u2009500" from another device or a
 * backup) starts as that number: the form shows what the list shows, and saving the record again
 * does not stumble on a form the user never typed. A text that is no number stays, to be corrected.
 */
export function valeursModification(config: Pick<DefinitionModule, 'champs'>, fiche: ValeursFiche): ValeursFormulaire {
  const valeurs: ValeursFormulaire = {};
  for (const champ of config.champs) {
    const v = fiche[champ.cle] ?? '';
    valeurs[champ.cle] = estNombreSaisi(champ) && typeof v === 'string' ? (analyserNombreStocke(v) ?? v) : v;
  }
  valeurs.id = fiche.id;
  return valeurs;
}

/** The version an edit starts from: the stored one, 1 when missing or unreadable. */
export function versionDeBase(fiche: ValeursFiche): number {
  const v = Number(fiche.version_enregistrement);
  return Number.isFinite(v) && v >= 1 ? Math.floor(v) : 1;
}

/** The row an edit or a deletion starts from: its op_uuid (the identity checked) and its version. */
export const ligneDeBase = (fiche: ValeursFiche): LigneDeBase => ({ op: opDeLigne(fiche), version: versionDeBase(fiche) });

/** The local-storage key of the values of an edit put off at a conflict: one per record. */
export const cleBrouillonModification = (moduleId: string, modeFormation: boolean, id: string): string =>
  `${cleBrouillon(moduleId, modeFormation)}-${id}`;

/** Values put off at a conflict, with the row their form opened on. */
export interface BrouillonModification {
  valeurs: ValeursFormulaire;
  base: LigneDeBase;
}

/** An edit's draft read back; anything unreadable is no draft. */
export function lireTexteBrouillonModification(texte: string | null): BrouillonModification | null {
  if (!texte) return null;
  try {
    const lu: unknown = JSON.parse(texte);
    if (typeof lu !== 'object' || lu === null || Array.isArray(lu)) return null;
    const { valeurs, base } = lu as Record<string, unknown>;
    if (typeof base !== 'object' || base === null) return null;
    const { op, version } = base as Record<string, unknown>;
    if (typeof op !== 'string' || typeof version !== 'number' || !Number.isFinite(version)) return null;
    return { valeurs: lireTexteBrouillon(JSON.stringify(valeurs ?? {})), base: { op, version } };
  } catch {
    return null;
  }
}

/** The values with each computed field set from the others. */
export function valeursCalculees(config: Pick<DefinitionModule, 'champs'>, valeurs: ValeursFormulaire): ValeursFormulaire {
  const resultat: ValeursFormulaire = { ...valeurs };
  for (const champ of config.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(valeurs);
  }
  return resultat;
}

// Number entry. The field holds the text as typed; it is read when the form is validated and
// written, so a slip ("12,5,3", "12a", "3,5", "1e3") is said under the field instead of being saved
// as another number. Without the focus the field shows the number grouped by thousands.

/**
 * Typed digits in a number field are stricter than a stored text: digits with at most one decimal
 * mark ("," or "."), a sign in front, nothing else once every white-space character is out. No
 * exponent and no prefix: "1e3" or "0x10" typed in a field is a slip, not a number.
 */
const MOTIF_SAISI = /^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$/;

/**
 * What a number field holds, typed or given: a finite number stays itself; a text loses every
 * white-space character (any blank grouping thousands, "1 500" with a thin, figure, no-break or
 * narrow no-break space, a tab or line break pasted with the figure) and must then be one number as
 * `MOTIF_SAISI` writes it. Anything else gives null.
 */
export function analyserNombreSaisi(valeur: unknown): number | null {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur + 0 : null;
  if (typeof valeur !== 'string') return null;
  const texte = valeur.replace(/\s/g, '');
  return MOTIF_SAISI.test(texte) ? nombreDecimal(texte.replace(',', '.')) : null;
}

/**
 * A stored or typed amount or count as the field shows it without the focus: "-1 250 000". A
 * fraction stays visible ("1 000,5"): the field's text is what an edit starts from, and a fraction
 * the user cannot see would be lost by typing one digit. Unreadable text is shown as it stands.
 */
export function afficherNombreSaisi(valeur: unknown): string {
  if (valeur === null || valeur === undefined || valeur === '') return '';
  const n = analyserNombreSaisi(valeur);
  if (n === null) return String(valeur);
  // "1.000" or "12,00" is refused for its mark: shown as "1" or "12", the field would hide what the
  // message under it names, and "1.000" would read as one where the user meant a thousand.
  if (typeof valeur === 'string' && Number.isInteger(n) && /[.,]/.test(valeur)) return valeur.trim();
  if (typeof valeur === 'string' && !Number.isSafeInteger(Math.trunc(n))) return valeur.trim();
  const entier = Math.trunc(Math.abs(n));
  const groupes = grouperMilliers(entier);
  // Six decimals at most: the binary remainder of 1000.1 is not a digit the user typed.
  const fraction = (Math.abs(n) - entier).toFixed(6).replace(/0+$/, '');
  const decimales = fraction.startsWith('0.') ? fraction.slice(2) : '';
  return `${n < 0 ? '-' : ''}${groupes}${decimales ? `,${decimales}` : ''}`;
}

const estVide = (v: unknown) => v === undefined || v === null || String(v).trim() === '';

const messageObligatoire = (libelle: string) => `Le champ « ${libelle} » est obligatoire.`;
const messageNegatif = (libelle: string) => `Le champ « ${libelle} » ne peut pas être négatif.`;
const messageNombreIllisible = (libelle: string) =>
  `Le champ « ${libelle} » doit contenir un seul nombre, par exemple 45 000.`;
const messageTropGrand = (libelle: string) =>
  `Le champ « ${libelle} » n'accepte pas un nombre aussi grand (au plus ${grouperMilliers(Number.MAX_SAFE_INTEGER)}).`;
const messageFraction = (champ: Pick<DefinitionChamp, 'libelle' | 'type'>) =>
  champ.type === 'montant'
    ? `Le champ « ${champ.libelle} » n'accepte que des montants entiers, sans virgule ni point (par exemple 45 000).`
    : `Le champ « ${champ.libelle} » n'accepte que des nombres entiers, sans virgule ni point (par exemple 12).`;

/**
 * Amounts and counts hold whole numbers. A decimal mark is refused rather than read: "3,5" would be
 * stored as a fraction the lists round into another count, and "60.000", written as many write sixty
 * thousand, would be read as 60.
 */
const porteUneFraction = (valeur: unknown, n: number) => !Number.isInteger(n) || (typeof valeur === 'string' && /[.,]/.test(valeur));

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
    } else if (estNombreSaisi(champ) && !estVide(v)) {
      const n = analyserNombreSaisi(v);
      if (n === null) erreurs[champ.cle] = messageNombreIllisible(champ.libelle);
      else if (n < 0) erreurs[champ.cle] = messageNegatif(champ.libelle);
      else if (porteUneFraction(v, n)) erreurs[champ.cle] = messageFraction(champ);
      // Past 2^53 a double no longer holds every whole number: "9007199254740993" would be stored
      // as ...992 and twenty nines as 1 followed by twenty zeros.
      else if (!Number.isSafeInteger(n)) erreurs[champ.cle] = messageTropGrand(champ.libelle);
    }
  }
  return erreurs;
}

/**
 * The record a save writes: the computed values as an ordinary record, with the edited id. Amounts
 * and counts are written as numbers (validation has read each one); a blank one as "".
 */
export function ficheAEnregistrer(
  config: Pick<DefinitionModule, 'champs'>,
  valeursAvecCalculs: ValeursFormulaire,
  idEdite: string | null,
): ValeursFormulaire {
  const fiche: ValeursFormulaire = { ...valeursAvecCalculs, est_exemple: false };
  for (const champ of config.champs) {
    if (!estNombreSaisi(champ) || !(champ.cle in fiche)) continue;
    const v = fiche[champ.cle];
    if (estVide(v)) fiche[champ.cle] = '';
    else fiche[champ.cle] = analyserNombreSaisi(v) ?? v;
  }
  if (idEdite !== null) fiche.id = idEdite;
  else delete fiche.id;
  return fiche;
}

/** The keyboard a text control asks for: telephone for phone keys, numeric for amounts and counts. */
export function genreSaisie(champ: Pick<DefinitionChamp, 'cle' | 'type'>): 'tel' | 'numerique' | 'texte' {
  if (/telephone|tel|whatsapp/.test(champ.cle)) return 'tel';
  if (estNombreSaisi(champ)) return 'numerique';
  return 'texte';
}
