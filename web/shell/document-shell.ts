// The one document the root shows in the A4 viewer (the synthesis, journal and team reports), and the
// document its actions print and save.
import type { DocumentA4 } from '../documents/modele';
import type { Orientation } from '../documents/preferences';

/** What a report gives: the document without the settings, which the root adds at each showing. */
type OptionsDocumentShell = Omit<DocumentA4, 'structure' | 'orientation' | 'typeDocument'> &
  Partial<Pick<DocumentA4, 'structure'>>;

export interface DocumentShell {
  /** The saved file's name before "-", the orientation and ".pdf". */
  nomBaseFichier: string;
  orientation: Orientation;
  /** The document for an orientation; called again whenever the orientation changes. */
  construireOptions(orientation: Orientation): OptionsDocumentShell;
}

/** The document as printed and saved: the current settings, the orientation, list or sheet. */
export function documentAffiche(doc: DocumentShell, structure: DocumentA4['structure']): DocumentA4 {
  const options = doc.construireOptions(doc.orientation);
  return {
    ...options,
    structure,
    orientation: doc.orientation,
    typeDocument: options.entetes.length > 0 ? 'liste' : 'fiche',
  };
}

export function nomFichierDocumentShell(doc: Pick<DocumentShell, 'nomBaseFichier' | 'orientation'>): string {
  return `${doc.nomBaseFichier}-${doc.orientation}.pdf`;
}
