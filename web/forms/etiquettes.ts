// Short field labels for forms, lists and documents, with their help texts and an estimate of their
// printed width, so that the layout can tell which fields fit half or a third of a phone row.
import { DEVISE_PAR_DEFAUT } from './monnaie';
import { estChampMontant } from './valeurs';

/** What label and layout computations read from a field definition. */
export interface ChampLibelle {
  cle: string;
  libelle?: string;
  type?: string;
  obligatoire?: boolean;
  court?: boolean;
  options?: readonly string[];
  auto?: unknown;
  /** The value points at another record: its text has no fixed length. */
  reference?: boolean;
}

export interface EtiquetteChamp {
  label: string;
  labelComplet: string;
  placeholder: string;
  hint: string;
  tooltip: string;
  largeurEmEstimee: number;
  compatibleDemiColonne: boolean;
  compatibleTiersColonne: boolean;
}

export function majusculeInitiale(texte: string): string {
  const t = (texte ?? '').trim();
  if (!t) return '';
  const premier = String.fromCodePoint(t.codePointAt(0)!);
  return premier.toUpperCase() + t.slice(premier.length);
}

const FIN_PONCTUATION = /(?:\s*(?:\/|&|-|,|:|;|\.\.\.|…))+\s*$/u;
const MOT_DE_LIAISON_FINAL =
  /\s+(?:au|aux|de|du|des|d'|d’|l'|l’|la|le|les|et|ou|en|à|pour|par|sur|avec)\s*$/iu;

/** Removes dangling punctuation and one final link word ("Transmis par" → "Transmis"). */
export function nettoyerLibelle(texte: string): string {
  return (texte ?? '')
    .replace(FIN_PONCTUATION, '')
    .replace(MOT_DE_LIAISON_FINAL, '')
    .replace(/\s+/gu, ' ')
    .trim();
}

const TRES_LARGES = new Set(['M', 'W', '@', '#', '%']);
const MAJUSCULES_ACCENTUEES = new Set([...'ÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ']);
const ETROITS = new Set([...'il1!.,;:\'’|()[] ']);
const MI_ETROITS = new Set([...'frtj-/']);

/** Approximate printed width in em of a label in the form's font, to two decimals. */
export function largeurEstimeeEm(texte: string): number {
  let somme = 0;
  for (const c of texte ?? '') {
    if (TRES_LARGES.has(c)) somme += 0.9;
    else if ((c >= 'A' && c <= 'Z') || MAJUSCULES_ACCENTUEES.has(c)) somme += 0.66;
    else if (c === 'm' || c === 'w') somme += 0.76;
    else if (ETROITS.has(c)) somme += 0.31;
    else if (MI_ETROITS.has(c)) somme += 0.41;
    else somme += 0.54;
  }
  return Math.round((somme + Number.EPSILON) * 100) / 100;
}

function echapperRegex(texte: string): string {
  return texte.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The label without any parenthesised currency, blanks collapsed and dangling ends removed. */
function sansParenthesesDevise(label: string, m: string): string {
  let t = label ?? '';
  // An empty currency label would "begin" every group and strip notes that are not currencies.
  if (m) t = t.replace(new RegExp(`\\s*\\(\\s*${echapperRegex(m)}[^)]*\\)`, 'gu'), '');
  t = t.replace(/\s*\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)[^)]*\)/giu, '');
  return nettoyerLibelle(t.replace(/\s+/gu, ' ').trim());
}

/** The label with the currency once, in parentheses, for money fields. */
export function libelleAvecDevise(label: string, estMontant: boolean, devise?: string | null): string {
  const m = (devise ?? DEVISE_PAR_DEFAUT).trim();
  const base = sansParenthesesDevise(label, m);
  return estMontant && m ? `${base} (${m})` : base;
}

const MOTS_CONTENU_LONG = [
  'nom_complet',
  'beneficiaire',
  'prestataire',
  'fournisseur',
  'adresse',
  'designation',
  'intitule',
  'objet',
  'motif',
  'conditions',
  'observations',
  'commentaire',
  'description',
  'historique',
  'circonstances',
];
const PREFIXES_COURTS = [
  'code',
  'ref',
  'reference',
  'numero',
  'num',
  'matricule',
  'telephone',
  'tel',
  'whatsapp',
  'heure',
  'creneau',
  'ville',
  'commune',
  'quartier',
  'lieu',
  'salle',
  'categorie',
  'serie',
  'session',
  'genre',
  'sexe',
  'civilite',
  'pin',
];
const MOTS_COURTS = ['telephone', 'tel', 'whatsapp', 'heure', 'code', 'numero', 'matricule'];

/** A text field whose values are short enough for half a phone row. */
export function estChampCourt(champ: ChampLibelle): boolean {
  const type = champ.type ?? 'texte';
  if (champ.reference || type === 'textarea' || type === 'reference') return false;
  const cle = (champ.cle ?? '').trim().toLowerCase();
  if (MOTS_CONTENU_LONG.some((m) => cle.includes(m))) return false;
  if (champ.auto) return true;
  if (PREFIXES_COURTS.some((p) => cle.startsWith(p)) || MOTS_COURTS.some((m) => cle.includes(m))) return true;
  return !!champ.court;
}

// Whole-label rules, tried in order on the label without currency.
const REGLES_LIBELLE: readonly [RegExp, string][] = [
  [/^t[eéè]l[eéè]phone\s+whatsapp/iu, 'Tél. WhatsApp'],
  [/^mode\s+de\s+r[eéè]glement(?:\s+utilis[eéè])?$/iu, 'Mode règlement'],
];

const CLES_CHOIX_LONGS = ['pays', 'devise', 'modalite', 'mode_calcul', 'type_contrat', 'type_dossier', 'nature_piece'];
const NOTES_IGNOREES = new Set(['fcfa', 'xaf', 'xof', 'cdf', 'auto']);

function raccourcir(base: string): string {
  let court = nettoyerLibelle(majusculeInitiale(base));
  if (court.length > 30 && court.includes(',')) {
    const avant = nettoyerLibelle(court.slice(0, court.indexOf(',')));
    if (avant.length >= 10) court = avant;
  }
  const et = /\set\s/iu.exec(court);
  if (court.length > 32 && et) {
    const avant = nettoyerLibelle(court.slice(0, et.index));
    if (avant.length >= 12) court = avant;
  }
  return court || nettoyerLibelle(base);
}

export function optimiserLibelleChamp(champ: ChampLibelle, devise: string = DEVISE_PAR_DEFAUT): EtiquetteChamp {
  const type = champ.type ?? 'texte';
  const complet = (champ.libelle || champ.cle || '').trim();
  const cle = (champ.cle ?? '').trim().toLowerCase();
  const note = /\(([^)]*)\)/u.exec(complet)?.[1].trim() || null;
  const base = sansParenthesesDevise(complet, (devise ?? DEVISE_PAR_DEFAUT).trim()).trim();
  const montant = estChampMontant(cle, type);

  const regle = REGLES_LIBELLE.find(([motif]) => motif.test(base));
  const court = regle ? regle[1] : raccourcir(base);
  const label = libelleAvecDevise(court, montant, devise);
  const largeurEmEstimee = largeurEstimeeEm(champ.obligatoire ? `${label} *` : label);

  const options = champ.options ?? [];
  const choixCourts =
    options.every((o) => o.length <= 24) && !CLES_CHOIX_LONGS.some((m) => cle.includes(m));
  const compatibleDemiColonne =
    (['date', 'montant', 'entier', 'decimal', 'calcule', 'statut'].includes(type) ||
      (type === 'select' && choixCourts) ||
      (type === 'texte' && estChampCourt(champ))) &&
    !champ.reference &&
    type !== 'textarea' &&
    largeurEmEstimee <= 9.6;
  const compatibleTiersColonne =
    compatibleDemiColonne && ['decimal', 'entier', 'montant', 'calcule'].includes(type) && largeurEmEstimee <= 6.8;

  const enMinuscules = court.toLowerCase();
  let placeholder: string;
  if (montant) placeholder = 'Ex. 25 000';
  else if (type === 'entier') placeholder = 'Ex. 1';
  else if (type === 'decimal') placeholder = 'Ex. 10,5';
  else if (['telephone', 'tel', 'whatsapp'].some((m) => cle.includes(m))) placeholder = 'Ex. +242 06 000 00 00';
  else if (type === 'textarea') placeholder = 'Précisions ou notes (facultatif)';
  else placeholder = `Saisir ${enMinuscules}`;

  let hint: string;
  if (note && !NOTES_IGNOREES.has(note.toLowerCase())) hint = majusculeInitiale(note);
  else if (montant) hint = 'Chiffres uniquement (espaces auto)';
  else if (type === 'calcule') hint = 'Calcul automatique en temps réel';
  else if (type === 'select' || type === 'statut') hint = 'Choisir une option';
  else if (type === 'textarea') hint = 'Notes facultatives';
  else hint = `Renseigner : ${enMinuscules}`;

  return {
    label,
    labelComplet: complet,
    placeholder,
    hint,
    tooltip: `${complet} — ${hint}`,
    largeurEmEstimee,
    compatibleDemiColonne,
    compatibleTiersColonne,
  };
}

/** Labels of a form's fields; fields whose short labels collide take their full label instead. */
export function optimiserLibellesChamps(
  champs: readonly ChampLibelle[],
  devise: string = DEVISE_PAR_DEFAUT,
): Record<string, EtiquetteChamp> {
  const etiquettes = champs.map((c) => optimiserLibelleChamp(c, devise));
  const occurrences = new Map<string, number>();
  for (const e of etiquettes) {
    const k = e.label.toLowerCase();
    occurrences.set(k, (occurrences.get(k) ?? 0) + 1);
  }
  const resultat: Record<string, EtiquetteChamp> = {};
  champs.forEach((champ, i) => {
    let e = etiquettes[i];
    if ((occurrences.get(e.label.toLowerCase()) ?? 0) > 1) {
      const label = libelleAvecDevise(nettoyerLibelle(e.labelComplet), estChampMontant(champ.cle, champ.type), devise);
      e = { ...e, label, largeurEmEstimee: largeurEstimeeEm(champ.obligatoire ? `${label} *` : label) };
    }
    resultat[champ.cle] = e;
  });
  return resultat;
}

/** Short column heading for lists: the label without any parenthesised part. */
export function libelleCourtListe(champ: ChampLibelle): string {
  const t = (champ.libelle || champ.cle || '').replace(/\([^)]*\)/gu, '').replace(/\s+/gu, ' ').trim();
  return nettoyerLibelle(t) || champ.libelle || '';
}
