// The record screen's document, CSV and WhatsApp services: each builds what the rules give, hands it
// to the file services and answers the French message the screen shows. None rejects.
import { exporterPdf } from '../documents/pdf';
import { imprimerDocumentA4 } from '../documents/impression';
import { enregistrerFichier, partagerWhatsApp } from '../documents/fichiers';
import type { DocumentA4, StructureOrganisation } from '../documents/modele';
import { libelleOrientation } from '../documents/preferences';
import { texteErreur } from '../valeurs';
import { texteEnBase64 } from '../base64';
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from '../modules/types';
import { analyserCsv, nomFichierCsv, texteExportCsv } from './csv';
import { MESSAGE_WHATSAPP_FICHE, texteWhatsAppFiche } from './whatsapp-fiche';

// ---- PDF and printing --------------------------------------------------------------------------

/** Saves the document as a PDF under `nomFichier`, opened afterwards when asked. */
export async function exporterPdfModule(doc: DocumentA4, nomFichier: string, ouvrirApres: boolean): Promise<string> {
  const libelle = libelleOrientation(doc.orientation ?? 'portrait');
  try {
    const r = await exporterPdf(doc, nomFichier, ouvrirApres);
    if (r.message) return `${r.message} (${libelle})`;
    return r.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
  } catch (e) {
    return `Erreur export PDF : ${texteErreur(e)}`;
  }
}

export async function imprimerDocumentModule(doc: DocumentA4): Promise<string> {
  const libelle = libelleOrientation(doc.orientation ?? 'portrait');
  try {
    const r = await imprimerDocumentA4(doc);
    if (r.message) return `${r.message} (${libelle})`;
    return r.ok ? `Impression prête (${libelle}).` : 'Impression impossible.';
  } catch (e) {
    return `Erreur impression : ${texteErreur(e)}`;
  }
}

// ---- CSV --------------------------------------------------------------------------------------

/** Saves the shown records as "<module>-JJ-MM-AAAA.csv"; null when there is nothing to export. */
export async function exporterCsv(
  config: Pick<DefinitionModule, 'id' | 'champs'>,
  fiches: readonly ValeursFiche[],
  dateFr: string,
): Promise<string | null> {
  if (fiches.length === 0) return null;
  const texte = texteExportCsv(config.champs, fiches);
  const r = await enregistrerFichier(nomFichierCsv(config.id, dateFr), 'text/csv;charset=utf-8', texteEnBase64(texte), false);
  return r.ok ? `${fiches.length} ligne(s) CSV exportée(s). ${r.message}` : r.message;
}

const MESSAGE_LECTEUR_IMPORT = 'Rôle Lecteur : import CSV refusé.';
const MESSAGE_CSV_ILLISIBLE = 'Impossible de lire ce fichier CSV. Vérifiez l\'encodage UTF-8 et les colonnes.';
const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
const MESSAGE_CSV_SANS_COLONNE = 'Le fichier CSV ne contient aucune colonne reconnue pour ce module.';
/** A club's records fit in far less; a file this big is not one of ours and would hold the screen for long. */
export const TAILLE_MAX_CSV = 20 * 1024 * 1024;
const MESSAGE_CSV_TROP_GROS = 'Fichier CSV trop volumineux (plus de 20 Mo) : import refusé, rien n\'a été écrit.';
/** Progress is told every this many lines. */
const PAS_PROGRESSION = 100;

/** The one write path's answer, as the import reads it. */
export interface ResultatEcriture {
  ok: boolean;
  message?: string;
}

interface OptionsImport {
  champs: readonly DefinitionChamp[];
  peutEcrire: boolean;
  /** Writes one new record (the screen's `ecrireFiche`, without a base version). */
  ecrire: (fiche: Record<string, unknown>) => Promise<ResultatEcriture>;
  /** Told the number of lines written so far and the total, along a long import. */
  progression?: (faites: number, total: number) => void;
}

interface IssueImport {
  message: string;
  /** Records were written: the list must be read again and the root told. */
  recharger: boolean;
}

async function octetsDe(fichier: Blob): Promise<ArrayBuffer> {
  if (typeof fichier.arrayBuffer === 'function') return fichier.arrayBuffer();
  return new Promise((accepter, refuser) => {
    const lecteur = new FileReader();
    lecteur.onload = () => accepter(lecteur.result as ArrayBuffer);
    lecteur.onerror = () => refuser(new Error('Lecture du fichier impossible.'));
    lecteur.readAsArrayBuffer(fichier);
  });
}

const pluriel = (n: number, texte: string) => `${n} ${texte}`;

/**
 * Imports a chosen file: each data line becomes a new record. The text must be UTF-8: a file saved
 * in a Windows code page is refused rather than imported with its accents replaced. Lines the write
 * path refuses are counted and reported; an error stops the import, and what was written before it
 * stays written, is listed and is counted in the message.
 */
export async function importerCsv(fichier: Blob | null | undefined, o: OptionsImport): Promise<IssueImport | null> {
  if (!fichier) return null;
  if (!o.peutEcrire) return { message: MESSAGE_LECTEUR_IMPORT, recharger: false };
  if (fichier.size > TAILLE_MAX_CSV) return { message: MESSAGE_CSV_TROP_GROS, recharger: false };
  let texte: string;
  try {
    texte = new TextDecoder('utf-8', { fatal: true }).decode(await octetsDe(fichier));
  } catch {
    return { message: MESSAGE_CSV_ILLISIBLE, recharger: false };
  }
  const analyse = analyserCsv(texte, o.champs);
  if (!analyse.ok) {
    const message = analyse.raison === 'vide' ? MESSAGE_CSV_VIDE : analyse.raison === 'colonnes' ? MESSAGE_CSV_SANS_COLONNE : MESSAGE_CSV_ILLISIBLE;
    return { message, recharger: false };
  }
  const total = analyse.fiches.length;
  let ecrites = 0;
  let refusees = 0;
  let premierRefus = '';
  for (const [i, fiche] of analyse.fiches.entries()) {
    try {
      const r = await o.ecrire(fiche);
      if (r.ok) ecrites++;
      else {
        refusees++;
        premierRefus ||= r.message ?? '';
      }
    } catch {
      const avant = ecrites > 0 ? ` ${pluriel(ecrites, "ligne(s) importée(s) avant l'erreur.")}` : '';
      return { message: `${MESSAGE_CSV_ILLISIBLE}${avant}`, recharger: ecrites > 0 };
    }
    if ((i + 1) % PAS_PROGRESSION === 0 && i + 1 < total) o.progression?.(i + 1, total);
  }
  let message = `${pluriel(ecrites, 'ligne(s) importée(s) depuis le fichier CSV.')}`;
  if (refusees > 0) message += ` ${pluriel(refusees, 'ligne(s) refusée(s)')}${premierRefus ? ` : ${premierRefus}` : '.'}`;
  if (analyse.colonnesIgnorees.length > 0) message += ` Colonne(s) ignorée(s) : ${analyse.colonnesIgnorees.join(', ')}.`;
  return { message, recharger: true };
}

// ---- WhatsApp ------------------------------------------------------------------------------------

/**
 * Opens WhatsApp with the record's summary and no recipient: the text carries a member's data, so it
 * is never addressed to the maker's number by default.
 */
export function partagerFicheWhatsApp(
  config: Pick<DefinitionModule, 'objetCentral' | 'champs'>,
  fiche: ValeursFiche,
  structure: Pick<StructureOrganisation, 'nomOrganisme'>,
  devise: string,
): string {
  partagerWhatsApp(texteWhatsAppFiche(config, fiche, structure.nomOrganisme, devise), undefined, { confidentiel: true });
  return MESSAGE_WHATSAPP_FICHE;
}
