// The one document the root shows in the A4 viewer (the synthesis, the journal and the Équipe
// reports): a base file name, the orientation chosen, and the options built for an orientation, so
// that the viewer's orientation switch builds the document again.
import type { DocumentA4 } from '../documents/modele';
import type { Orientation } from '../documents/preferences';

export interface DocumentShell {
  nomBaseFichier: string;
  orientation: Orientation;
  construireOptions(orientation: Orientation): DocumentA4;
}
