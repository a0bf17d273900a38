// Encrypted backup of every module record and the organisation settings, and its restore. The file
// is a JSON envelope around AES-256-GCM ciphertext under a key derived from a passphrase by
// PBKDF2-SHA-256; accounts, the journal, meta rows and training results are not part of it.
import { identiteApplication } from '../identite';
import { modulesMetier } from '../modules/definitions';
import { chiffrerAesGcm, dechiffrerAesGcm, deriverCleAesGcm, octetsAleatoires, uuidV4 } from './aleatoire';
import { baseLocale } from './base';
import { lireFicheExterne, type FicheExterne } from './externe';
import { journaliser } from './journal';
import { isoMaintenant, type FichierConstruit, type FicheStockee } from './types';
import { estObjet, texteErreur } from '../valeurs';

export const ITERATIONS_SAUVEGARDE = 600_000;
/**
 * No file of ours holds more. A forged count of billions would keep the dialog busy for hours
 * before the passphrase could even be tried.
 */
export const ITERATIONS_MAX = 10_000_000;
/** Passphrase lengths are counted in UTF-16 code units, as the field's text length reads. */
export const LONGUEUR_MIN_PHRASE = 6;
const OCTETS_SEL = 16;
const OCTETS_IV = 12;
const OCTETS_ETIQUETTE = 16;

export const MESSAGE_PHRASE_TROP_COURTE = 'La phrase secrète doit contenir au moins 6 caractères.';
export const MESSAGE_RESTAURATION_IMPOSSIBLE = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
const MESSAGE_PHRASE_SERVICE = 'La phrase de sauvegarde doit contenir au moins 6 caractères.';
const MESSAGE_ECHEC_SAUVEGARDE = 'Échec de la sauvegarde.';

/** The plain content: these three keys first, then one list of rows per module table, in menu order. */
export interface SauvegardeEnClair {
  application: string;
  exporte_le: string;
  structure: unknown;
  [table: string]: unknown;
}

/** The file, keys in this order. */
export interface EnveloppeSauvegarde {
  version: 1;
  algorithme: 'AES-256-GCM';
  kdf: 'PBKDF2-SHA-256';
  iterations: number;
  sel: number[];
  iv: number[];
  /** Ciphertext of the compact JSON content, followed by the 16-byte authentication tag. */
  donnees: number[];
}

export interface ResultatRestauration {
  tablesRestaurees: number;
  lignesRestaurees: number;
  /** Present when the content had a settings object. */
  structure?: Record<string, unknown>;
}


const phraseValide = (phrase: unknown): phrase is string =>
  typeof phrase === 'string' && phrase.length >= LONGUEUR_MIN_PHRASE;

export function deriverCleSauvegarde(
  phrase: string,
  sel: Uint8Array,
  iterations: number = ITERATIONS_SAUVEGARDE,
): Promise<CryptoKey> {
  return deriverCleAesGcm(phrase, sel, iterations);
}

/** Every row of every module table, as stored, with the settings the caller holds. */
export async function lireContenuSauvegarde(structure: unknown): Promise<SauvegardeEnClair> {
  const tables = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  // One read transaction: a write landing half-way through cannot leave the file inconsistent.
  const listes = await baseLocale.transaction('r', tables, () => Promise.all(tables.map((t) => t.toArray())));
  const contenu: SauvegardeEnClair = {
    application: identiteApplication.identifiantPaquet,
    exporte_le: isoMaintenant(),
    structure,
  };
  modulesMetier.forEach((m, i) => (contenu[m.table] = listes[i]));
  return contenu;
}

/** Salt, IV and AES-GCM output of one encryption, as bytes. */
interface Chiffrement {
  iterations: number;
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
}

async function chiffrer(contenu: unknown, phrase: string, iterations: number): Promise<Chiffrement> {
  if (!phraseValide(phrase)) throw new Error(MESSAGE_PHRASE_SERVICE);
  const sel = octetsAleatoires(OCTETS_SEL);
  const iv = octetsAleatoires(OCTETS_IV);
  const cle = await deriverCleSauvegarde(phrase, sel, iterations);
  const donnees = await chiffrerAesGcm(cle, iv, new TextEncoder().encode(JSON.stringify(contenu)));
  return { iterations, sel, iv, donnees };
}

export async function chiffrerSauvegarde(
  contenu: unknown,
  phrase: string,
  iterations: number = ITERATIONS_SAUVEGARDE,
): Promise<EnveloppeSauvegarde> {
  const c = await chiffrer(contenu, phrase, iterations);
  return {
    version: 1,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations: c.iterations,
    sel: Array.from(c.sel),
    iv: Array.from(c.iv),
    donnees: Array.from(c.donnees),
  };
}

const ascii = new TextEncoder();
/** "    <n>,\n" for each byte value: one list element of the indented file, with its separator. */
const ELEMENTS = Array.from({ length: 256 }, (_, o) => ascii.encode(`    ${o},\n`));

/**
 * The bytes of `texteFichierSauvegarde` written straight from the encryption's bytes. The file
 * spends a line on each byte of ciphertext (some 55 MB for 10,000 records); building that through
 * number lists, JSON.stringify and a text encoder costs several times as much.
 */
function octetsFichierSauvegarde(c: Chiffrement): Uint8Array {
  const morceaux: (Uint8Array | string)[] = [
    `{\n  "version": 1,\n  "algorithme": "AES-256-GCM",\n  "kdf": "PBKDF2-SHA-256",\n  "iterations": ${c.iterations},\n  "sel": `,
    c.sel,
    ',\n  "iv": ',
    c.iv,
    ',\n  "donnees": ',
    c.donnees,
    '\n}',
  ];
  const liste = (o: Uint8Array) => (o.length === 0 ? 2 : o.reduce((n, b) => n + ELEMENTS[b].length, 0) + 4);
  const total = morceaux.reduce<number>((n, m) => n + (typeof m === 'string' ? m.length : liste(m)), 0);
  const sortie = new Uint8Array(total);
  let p = 0;
  for (const m of morceaux) {
    if (typeof m === 'string') {
      p += ascii.encodeInto(m, sortie.subarray(p)).written;
    } else if (m.length === 0) {
      sortie[p++] = 0x5b; // [
      sortie[p++] = 0x5d; // ]
    } else {
      sortie[p++] = 0x5b;
      sortie[p++] = 0x0a;
      for (let i = 0; i < m.length; i++) {
        const e = ELEMENTS[m[i]];
        for (let k = 0; k < e.length; k++) sortie[p++] = e[k];
      }
      // The last element has no comma: "    n\n  ]".
      p -= 2;
      sortie[p++] = 0x0a;
      sortie[p++] = 0x20;
      sortie[p++] = 0x20;
      sortie[p++] = 0x5d;
    }
  }
  return sortie.subarray(0, p);
}

/** A list of byte values from the file, checked one by one (a hand-edited file may hold anything). */
function lireOctets(valeur: unknown, longueurMin: number, champ: string): Uint8Array {
  if (!Array.isArray(valeur) || valeur.length < longueurMin) throw new Error(`Enveloppe invalide : « ${champ} ».`);
  const octets = new Uint8Array(valeur.length);
  for (let i = 0; i < valeur.length; i++) {
    const o: unknown = valeur[i];
    if (typeof o !== 'number' || !Number.isInteger(o) || o < 0 || o > 255) {
      throw new Error(`Enveloppe invalide : « ${champ} ».`);
    }
    octets[i] = o;
  }
  return octets;
}

/** The iteration count to use: missing or 0 means the default; anything outside 1 to 10,000,000 is refused. */
function lireIterations(valeur: unknown): number {
  if (valeur === undefined || valeur === null || valeur === 0) return ITERATIONS_SAUVEGARDE;
  if (typeof valeur !== 'number' || !Number.isInteger(valeur) || valeur < 1 || valeur > ITERATIONS_MAX) {
    throw new Error("Enveloppe invalide : nombre d'itérations.");
  }
  return valeur;
}

/**
 * Opens an envelope: rejects when it is malformed, the passphrase is wrong, any byte was changed
 * (the tag fails) or the plaintext is not UTF-8 JSON. `version`, `algorithme` and `kdf` are not read.
 */
export async function dechiffrerSauvegarde(enveloppe: unknown, phrase: string): Promise<unknown> {
  if (!estObjet(enveloppe)) throw new Error('Enveloppe invalide.');
  const iterations = lireIterations(enveloppe.iterations);
  const sel = lireOctets(enveloppe.sel, 0, 'sel');
  const iv = lireOctets(enveloppe.iv, 1, 'iv');
  const donnees = lireOctets(enveloppe.donnees, OCTETS_ETIQUETTE, 'donnees');
  const cle = await deriverCleSauvegarde(String(phrase), sel, iterations);
  const clair = await dechiffrerAesGcm(cle, iv, donnees);
  return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(clair));
}

/**
 * Replaces the module tables the content holds a list for, and the settings row when it holds an
 * object, then journals the restore; all in one transaction. Every row is checked first (an object
 * with an id): a bad row anywhere, or a database error, leaves every table as it was.
 */
export async function restaurerSauvegarde(contenu: unknown, utilisateur: string): Promise<ResultatRestauration> {
  if (!estObjet(contenu)) throw new Error('Contenu de sauvegarde invalide.');
  const listes: { table: string; lignes: FicheExterne[] }[] = [];
  for (const module of modulesMetier) {
    const liste = contenu[module.table];
    if (!Array.isArray(liste)) continue;
    const lignes: FicheExterne[] = [];
    for (const [i, brut] of liste.entries()) {
      const ligne = lireFicheExterne(brut);
      if (!ligne) throw new Error(`Sauvegarde invalide : ligne ${i + 1} de « ${module.table} » sans identifiant.`);
      // A row comes back under the identity of the write that made it, so that a change made from
      // the row the restore replaced meets it as another row. A row that has none (an older file, a
      // hand-edited one) gets one of its own: left without, it would pass for any other such row.
      if (typeof ligne.op_uuid !== 'string' || ligne.op_uuid === '') ligne.op_uuid = uuidV4();
      lignes.push(ligne);
    }
    listes.push({ table: module.table, lignes });
  }
  const structure = estObjet(contenu.structure) ? contenu.structure : undefined;
  // Rows are counted as stored: an id listed twice is one row, the later listing's.
  const lignesRestaurees = listes.reduce((n, l) => n + new Set(l.lignes.map((f) => f.id)).size, 0);

  const tables = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  await baseLocale.transaction('rw', [...tables, baseLocale.parametres, baseLocale.journal, baseLocale.meta], async () => {
    // Issued together: the transaction keeps each table's clear before its puts.
    await Promise.all(
      listes.map(async ({ table, lignes }) => {
        const t = baseLocale.tableModule(table);
        await t.clear();
        // Rows are stored as they came, metadata read: a restored row need not carry every field.
        await t.bulkPut(lignes as unknown as FicheStockee[]);
      }),
    );
    if (structure) await baseLocale.parametres.put({ cle: 'structure', valeur: structure });
    await journaliser(
      utilisateur,
      'RESTAURATION_SAUVEGARDE',
      'base_locale',
      `tables=${listes.length};lignes=${lignesRestaurees}`,
    );
  });
  return { tablesRestaurees: listes.length, lignesRestaurees, ...(structure && { structure }) };
}

/** "vln-sauvegarde-<ms>.zorvel.json". */
export function nomFichierSauvegarde(ms: number = Date.now()): string {
  return `${identiteApplication.prefixeHwid.toLowerCase()}-sauvegarde-${ms}.zorvel.json`;
}

/** The file's text: two-space indentation, every byte of the lists on a line of its own. */
export function texteFichierSauvegarde(enveloppe: EnveloppeSauvegarde): string {
  return JSON.stringify(enveloppe, null, 2);
}

/** What the dialog does next: close with a message for the settings screen, or stay open with an error. */
export type IssueSauvegarde =
  | { fermer: true; message: string; structure?: Record<string, unknown> }
  | { fermer: false; erreur: string };

/**
 * The export of the dialog up to the file: read, encrypt, then the file for the caller to save
 * (never opened afterwards). A short passphrase or a failure keeps the dialog open with its message.
 */
export async function preparerSauvegardeChiffree(
  structure: unknown,
  phrase: string,
): Promise<{ fichier: FichierConstruit } | { fermer: false; erreur: string }> {
  if (!phraseValide(phrase)) return { fermer: false, erreur: MESSAGE_PHRASE_TROP_COURTE };
  try {
    const c = await chiffrer(await lireContenuSauvegarde(structure), phrase, ITERATIONS_SAUVEGARDE);
    return { fichier: { nom: nomFichierSauvegarde(), type: 'application/json', octets: octetsFichierSauvegarde(c) } };
  } catch (e) {
    // A thrown value that is neither an Error nor a text says nothing: the generic message then.
    const texte = e instanceof Error || typeof e === 'string' ? texteErreur(e) : '';
    return { fermer: false, erreur: texte || MESSAGE_ECHEC_SAUVEGARDE };
  }
}

/** The dialog's message once the file service has answered: a failure to save is its own message. */
export function messageSauvegardeEnregistree(resultat: { ok: boolean; message: string }): string {
  return resultat.ok ? `Sauvegarde chiffrée AES-256-GCM créée. ${resultat.message}` : resultat.message;
}

/**
 * The restore of the dialog: parse, decrypt, restore. Every failure gives the one restore message:
 * a wrong passphrase and a damaged file are not told apart.
 */
export async function restaurerSauvegardeChiffree(
  fichierTexte: string,
  phrase: string,
  utilisateur: string,
): Promise<IssueSauvegarde> {
  if (!phraseValide(phrase)) return { fermer: false, erreur: MESSAGE_PHRASE_TROP_COURTE };
  try {
    const contenu = await dechiffrerSauvegarde(JSON.parse(fichierTexte), phrase);
    const r = await restaurerSauvegarde(contenu, utilisateur);
    return {
      fermer: true,
      message: `Sauvegarde restaurée : ${r.tablesRestaurees} module(s), ${r.lignesRestaurees} fiche(s).`,
      ...(r.structure && { structure: r.structure }),
    };
  } catch {
    return { fermer: false, erreur: MESSAGE_RESTAURATION_IMPOSSIBLE };
  }
}
