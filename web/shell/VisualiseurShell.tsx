// The shell document in the A4 viewer, with its print, save and open actions. Loaded on first use,
// with the viewer and the PDF builder: neither is on the start-up path.
import { useCallback, useMemo } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import { exporterPdf, produirePdfBase64 } from '../documents/pdf';
import { imprimerDocumentA4 } from '../documents/impression';
import type { Orientation } from '../documents/preferences';
import { VisualiseurA4 } from '../documents/VisualiseurA4';
import { documentAffiche, nomFichierDocumentShell, type DocumentShell } from './document-shell';
import { statutApresAction, type ActionDocument, type IssueAction } from './statut-document';

interface ProprietesVisualiseurShell {
  document: DocumentShell;
  numero: number;
  structure: StructureOrganisation;
  statut: string;
  onChangerOrientation(orientation: Orientation): void;
  onFermer(): void;
  onStatut(numero: number, statut: string): void;
}

export default function VisualiseurShell({
  document: documentShell,
  numero,
  structure,
  statut,
  onChangerOrientation,
  onFermer,
  onStatut,
}: ProprietesVisualiseurShell) {
  const doc = useMemo(() => documentAffiche(documentShell, structure), [documentShell, structure]);
  const nomFichier = nomFichierDocumentShell(documentShell);
  const genererPdfBase64 = useCallback(() => produirePdfBase64(doc), [doc]);

  const agir = (action: ActionDocument, service: () => Promise<IssueAction>) => async () => {
    let issue: IssueAction;
    try {
      issue = await service();
    } catch {
      issue = null;
    }
    onStatut(numero, statutApresAction(action, issue));
  };

  return (
    // The whole document: the sheet shows every part its PDF has (sections, widths, mentions…).
    <VisualiseurA4
      {...doc}
      structure={structure}
      orientation={doc.orientation}
      typeDocument={doc.typeDocument}
      genererPdfBase64={genererPdfBase64}
      nomFichierPdf={nomFichier}
      onChangerOrientation={onChangerOrientation}
      onImprimer={agir('impression', () => imprimerDocumentA4(doc))}
      onTelechargerPdf={agir('enregistrement', () => exporterPdf(doc, nomFichier, false))}
      onOuvrirExterne={agir('ouverture', () => exporterPdf(doc, nomFichier, true))}
      onFermer={onFermer}
      statutOperation={statut}
    />
  );
}
