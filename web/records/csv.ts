// The CSV format of a module's records, both ways: ";"-separated UTF-8 with a byte-order mark and
// CRLF line ends on the way out (what a French spreadsheet opens as is), and on the way in whatever
// such a spreadsheet or a hand edit gives back: "," or ";", quoted cells holding separators, quotes
// and line breaks, a header by field key or by label.
import { lireNombre } from '../forms/monnaie';
import type { DefinitionChamp, ValeursFiche } from '../modules/types';

const SEPARATEUR_EXPORT = ';';
const BOM = '\uFEFF';
const FIN_DE_LIGNE = '\r\n';

/** Quoted when the cell holds a ";", a double quote or a line break; inner quotes doubled. */
export function celluleCsv(texte: string): string {
  return /[;"\r\n]/.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

// A spreadsheet runs a cell that begins with "=", "+", "-" or "@" (or a tab or carriage return
// before one) as a formula: a record typed by anyone, or pulled from a collaborator, must not become
// a command on the animator's computer when the export is opened. Such a text leaves with an
// apostrophe in front; a plain number ("-5", "+3,5") is no formula and leaves as it is. Apostrophes
// already in front are counted in, so the import takes exactly one off and gives back every text.
const DEBUT_FORMULE = /^'*[=+\-@\t\r]/;
const NOMBRE_SIMPLE = /^[+-]?\d+(?:[.,]\d+)?$/;
const estFormule = (texte: string) => DEBUT_FORMULE.test(texte) && !NOMBRE_SIMPLE.test(texte);

export function neutraliserFormule(texte: string): string {
  return estFormule(texte) ? `'${texte}` : texte;
}

/** The inverse of `neutraliserFormule`. */
export function retablirFormule(texte: string): string {
  return texte.startsWith("'") && estFormule(texte.slice(1)) ? texte.slice(1) : texte;
}

/**
 * A number in plain decimal digits, every digit of its shortest form kept: String() switches to an
 * exponent from 1e21 up and below 1e-6 ("1e+21"), which spreadsheets and the import would not read
 * back as that sum.
 */
function nombreSansExposant(n: number): string {
  // Adding 0 writes -0 as 0.
  const texte = String(n + 0);
  const m = /^(-?)(\d+)(?:\.(\d+))?e([+-]\d+)$/.exec(texte);
  if (!m) return texte;
  const [, signe, entier = '', fraction = '', exposant = '0'] = m;
  const chiffres = entier + fraction;
  const virgule = entier.length + Number(exposant);
  if (virgule <= 0) return `${signe}0.${'0'.repeat(-virgule)}${chiffres}`;
  if (virgule >= chiffres.length) return `${signe}${chiffres}${'0'.repeat(virgule - chiffres.length)}`;
  return `${signe}${chiffres.slice(0, virgule)}.${chiffres.slice(virgule)}`;
}

/**
 * A stored value as plain text: numbers as stored, without separators or exponent (a fraction
 * included: the file carries the record, the screens round amounts for reading only), texts as
 * stored, anything else empty.
 */
function valeurCsv(valeur: unknown): string {
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? nombreSansExposant(valeur) : '';
  if (typeof valeur === 'boolean') return String(valeur);
  return '';
}

const ligneCsv = (cellules: readonly string[]) =>
  cellules.map((c) => celluleCsv(neutraliserFormule(c))).join(SEPARATEUR_EXPORT);

/** The whole file: the fields' full labels, then one line per record in the given order. No metadata. */
export function texteExportCsv(champs: readonly Pick<DefinitionChamp, 'cle' | 'libelle'>[], fiches: readonly ValeursFiche[]): string {
  const lignes = [
    ligneCsv(champs.map((c) => c.libelle)),
    ...fiches.map((f) => ligneCsv(champs.map((c) => valeurCsv(f[c.cle])))),
  ];
  return BOM + lignes.join(FIN_DE_LIGNE);
}

/** "module1-12-12-2026.csv" for a list exported on 12/12/2026. */
export function nomFichierCsv(moduleId: string, dateFr: string): string {
  return `${moduleId}-${dateFr.replace(/\//g, '-')}.csv`;
}

/**
 * One line's cells. A double quote opens a quoted section wherever it stands; inside, "" is one
 * quote and a lone one closes it; the separator ends a cell only outside. Cells are trimmed.
 */
export function decouperLigneCsv(ligne: string, separateur: string): string[] {
  const cellules: string[] = [];
  let cellule = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i++) {
    const c = ligne[i];
    if (entreGuillemets) {
      if (c === '"' && ligne[i + 1] === '"') {
        cellule += '"';
        i++;
      } else if (c === '"') entreGuillemets = false;
      else cellule += c;
    } else if (c === '"') entreGuillemets = true;
    else if (c === separateur) {
      cellules.push(cellule.trim());
      cellule = '';
    } else cellule += c;
  }
  cellules.push(cellule.trim());
  return cellules;
}

interface LignesCsv {
  lignes: string[];
  /** The text ends inside a quoted cell: the file is cut or damaged. */
  guillemetOuvert: boolean;
}

/**
 * The text cut at each line feed (a CR before it goes too) outside quoted cells; blank lines
 * dropped. A quote toggles the state: "" inside a cell closes and reopens it, as the cell reader
 * reads it. One pass, slices only: a file of many megabytes costs no more than its length.
 */
export function decouperLignesCsv(texte: string): LignesCsv {
  const lignes: string[] = [];
  let entreGuillemets = false;
  let debut = 0;
  const garder = (fin: number) => {
    const ligne = texte.slice(debut, fin > debut && texte[fin - 1] === '\r' ? fin - 1 : fin);
    if (ligne.trim() !== '') lignes.push(ligne);
  };
  for (let i = 0; i < texte.length; i++) {
    const c = texte.charCodeAt(i);
    if (c === 34) entreGuillemets = !entreGuillemets;
    else if (c === 10 && !entreGuillemets) {
      garder(i);
      debut = i + 1;
    }
  }
  garder(texte.length);
  return { lignes, guillemetOuvert: entreGuillemets };
}

/** ";" when the header line holds one, else ",". */
const separateurDe = (entete: string): string => (entete.includes(';') ? ';' : ',');

const normaliser = (t: string) => t.normalize('NFC').toLowerCase().trim();

/**
 * For each header cell, the field it fills: the first field, in field order, whose key or label
 * equals it without regard to case; null for a column that fills none (an id, metadata, anything else).
 */
function champsDesColonnes<C extends Pick<DefinitionChamp, 'cle' | 'libelle'>>(
  entete: readonly string[],
  champs: readonly C[],
): (C | null)[] {
  return entete.map((cellule) => {
    const nom = normaliser(cellule);
    return champs.find((c) => normaliser(c.cle) === nom || normaliser(c.libelle) === nom) ?? null;
  });
}

/**
 * A cell of an amount or count, read as every stored figure is read (`lireNombre`): every white space
 * out (the group blanks of a French spreadsheet, U+00A0 and U+202F, are white space), the first ","
 * a decimal point, then one decimal number. A spreadsheet writes a long or small figure in its
 * exponent form ("1,23457E+11" for a 12-digit amount), so the exponent is read. One apostrophe in
 * front of a sign is a formula guard, ours or another program's, and no part of the figure: "'-5"
 * reads -5 (the import has already taken off the one our export adds to a signed text, as
 * "'-1 500"; a simple "-5" leaves without one). Anything else, or a figure too large for a number,
 * gives 0, as an empty cell does.
 */
export function nombreCsv(cellule: string): number {
  const texte = cellule.replace(/\s/g, '');
  return lireNombre(/^'[+-]/.test(texte) ? texte.slice(1) : texte);
}

/** One data line as a new record: matched cells read by type, then computed fields and generators. */
function ficheDeLigneCsv(
  cellules: readonly string[],
  colonnes: readonly (DefinitionChamp | null)[],
  champs: readonly DefinitionChamp[],
): Record<string, unknown> {
  const fiche: Record<string, unknown> = { est_exemple: false };
  colonnes.forEach((champ, i) => {
    if (!champ || i >= cellules.length) return;
    const texte = retablirFormule(cellules[i]);
    fiche[champ.cle] = champ.type === 'montant' || champ.type === 'entier' ? nombreCsv(texte) : texte;
  });
  for (const champ of champs) {
    if (champ.calcule) fiche[champ.cle] = champ.calcule(fiche);
    else if (champ.auto && (fiche[champ.cle] === undefined || fiche[champ.cle] === '')) fiche[champ.cle] = champ.auto();
  }
  return fiche;
}

type AnalyseCsv =
  | { ok: true; fiches: Record<string, unknown>[]; colonnesIgnorees: string[] }
  | { ok: false; raison: 'vide' | 'colonnes' | 'guillemet' };

/**
 * The records a file's text holds, nothing written yet. A text cut inside a quoted cell, a file
 * without a data line and a header that names no field are refused as a whole: a damaged file must
 * not write half of itself, and a wrong file must not turn each of its lines into an empty record.
 * A line whose every cell is blank (a spreadsheet's ";;;;" rows) is no record either.
 */
export function analyserCsv(texte: string, champs: readonly DefinitionChamp[]): AnalyseCsv {
  const sansBom = texte.startsWith(BOM) ? texte.slice(1) : texte;
  const { lignes, guillemetOuvert } = decouperLignesCsv(sansBom);
  if (guillemetOuvert) return { ok: false, raison: 'guillemet' };
  if (lignes.length < 2) return { ok: false, raison: 'vide' };
  const separateur = separateurDe(lignes[0]);
  const entete = decouperLigneCsv(lignes[0], separateur);
  const colonnes = champsDesColonnes(entete, champs);
  if (colonnes.every((c) => c === null)) return { ok: false, raison: 'colonnes' };
  const colonnesIgnorees = entete.filter((nom, i) => colonnes[i] === null && nom !== '' && !estMetadonnee(nom));
  const fiches: Record<string, unknown>[] = [];
  for (const ligne of lignes.slice(1)) {
    const cellules = decouperLigneCsv(ligne, separateur);
    if (cellules.every((c) => c === '')) continue;
    fiches.push(ficheDeLigneCsv(cellules, colonnes, champs));
  }
  if (fiches.length === 0) return { ok: false, raison: 'vide' };
  return { ok: true, fiches, colonnesIgnorees };
}

// The record's own bookkeeping, which an import never takes from a file: the store gives new ones.
const METADONNEES = new Set(['id', 'op_uuid', 'version_enregistrement', 'cree_le', 'modifie_le', 'est_exemple', 'est_formation']);
const estMetadonnee = (nom: string) => METADONNEES.has(normaliser(nom));
