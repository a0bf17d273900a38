// The record screen's document preview: the A4 viewer, loaded on first use, given the document as
// it stands now and the screen's actions on it.
import { lazy, Suspense, useCallback } from 'react';
import type { DocumentA4 } from '../documents/modele';
import { produirePdfBase64 } from '../documents/pdf';
import type { Orientation } from '../documents/preferences';
import type { DefinitionModule } from '../modules/types';
import { nomApercuPdf } from './document-module';
import type { ApercuDocument } from './etat-ecran';

const VisualiseurA4 = lazy(() => import('../documents/VisualiseurA4').then((m) => ({ default: m.VisualiseurA4 })));

interface Proprietes {
  config: Pick<DefinitionModule, 'id'>;
  apercu: ApercuDocument;
  document: DocumentA4;
  statut: string;
  actions: {
    onTelechargerPdf: () => unknown;
    onOuvrirExterne: () => unknown;
    onImprimer: () => unknown;
    onChangerOrientation: (o: Orientation) => void;
    onPartager?: () => unknown;
  };
  onFermer: () => void;
}

export function ApercuModule({ config, apercu, document, statut, actions, onFermer }: Proprietes) {
  // A new function for every new document: the viewer drops the PDF it made for the previous one.
  const genererPdfBase64 = useCallback(() => produirePdfBase64(document), [document]);
  return (
    <Suspense fallback={null}>
      <VisualiseurA4
        {...document}
        titre={apercu.titre}
        typeDocument={apercu.typeDocument}
        orientation={apercu.orientation}
        genererPdfBase64={genererPdfBase64}
        nomFichierPdf={nomApercuPdf(config.id, apercu.typeDocument, apercu.orientation)}
        {...actions}
        onFermer={onFermer}
        statutOperation={statut}
      />
    </Suspense>
  );
}
