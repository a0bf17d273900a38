// The A4 viewer loaded on first use, and the status text of a viewer action. The course and the
// help screen show their documents through it; the viewer's code stays off the start-up path.
import { lazy, Suspense, useCallback, useState } from 'react';
import type { ActionsVisualiseurA4, ProprietesVisualiseurA4 } from '../../documents/VisualiseurA4';
import { texteErreur } from '../../valeurs';
import { imprimerDocumentA4 } from '../../documents/impression';
import type { DocumentA4 } from '../../documents/modele';
import { exporterPdf, produirePdfBase64 } from '../../documents/pdf';
import type { Orientation } from '../../documents/preferences';

const VisualiseurA4 = lazy(() => import('../../documents/VisualiseurA4'));

const MESSAGE_IMPRESSION_IMPOSSIBLE = 'Impression impossible.';
const MESSAGE_ECHEC_EXPORT = "Échec de l'export PDF.";

export function VisualiseurDiffere(props: ProprietesVisualiseurA4) {
  return (
    <Suspense
      fallback={
        <div className="zorvel-modal-backdrop" role="dialog" aria-modal="true" aria-label="Chargement du visualiseur PDF A4">
          <p className="zorvel-card">Chargement du document…</p>
        </div>
      }
    >
      <VisualiseurA4 {...props} />
    </Suspense>
  );
}

/**
 * The status line after a print or save: the service's own message, else the caller's text for
 * success or failure. The file services report failures in their answer; an exception (the PDF
 * library failing to load) is a failure too, with its reason.
 */
async function texteIssue(
  operation: () => Promise<{ ok: boolean; message?: string }>,
  succes: string,
  echec: string,
): Promise<string> {
  try {
    const r = await operation();
    return r.message || (r.ok ? succes : echec);
  } catch (e) {
    return `${echec} ${texteErreur(e)}`.trim();
  }
}

/** A screen's own viewer state: the orientation chosen in it and its status line. */
export interface EtatApercu {
  orientation: Orientation;
  statut: string;
  setOrientation(orientation: Orientation): void;
  setStatut(statut: string): void;
}

export function useEtatApercu(): EtatApercu {
  const [orientation, setOrientation] = useState<Orientation>('portrait');
  const [statut, setStatut] = useState('');
  return { orientation, statut, setOrientation, setStatut };
}

type Issue = Promise<{ ok: boolean; message?: string }>;

interface OperationsApercu {
  imprimer(): Issue;
  enregistrer(ouvrirApres: boolean): Issue;
  /** Status texts when the service gives none. */
  succes: { impression: string; enregistre: string; ouvert: string };
}

/** The viewer's orientation, print, save and open actions, each reporting on the status line. */
export function actionsApercu(
  etat: EtatApercu,
  op: OperationsApercu,
): Pick<ActionsVisualiseurA4, 'onChangerOrientation' | 'onImprimer' | 'onTelechargerPdf' | 'onOuvrirExterne' | 'statutOperation'> {
  const enregistrer = async (ouvrir: boolean) =>
    etat.setStatut(await texteIssue(() => op.enregistrer(ouvrir), ouvrir ? op.succes.ouvert : op.succes.enregistre, MESSAGE_ECHEC_EXPORT));
  return {
    onChangerOrientation: etat.setOrientation,
    onImprimer: async () => etat.setStatut(await texteIssue(op.imprimer, op.succes.impression, MESSAGE_IMPRESSION_IMPOSSIBLE)),
    onTelechargerPdf: () => enregistrer(false),
    onOuvrirExterne: () => enregistrer(true),
    statutOperation: etat.statut,
  };
}

/** An A4 document of the screen's own in the viewer: printed and saved as it is shown. */
export function ApercuDocumentA4(p: {
  document: DocumentA4;
  nomFichier: string;
  etat: EtatApercu;
  succes: OperationsApercu['succes'];
  onFermer: () => void;
}) {
  const { document: doc, nomFichier } = p;
  const genererPdfBase64 = useCallback(() => produirePdfBase64(doc), [doc]);
  return (
    <VisualiseurDiffere
      {...doc}
      genererPdfBase64={genererPdfBase64}
      nomFichierPdf={nomFichier}
      {...actionsApercu(p.etat, {
        imprimer: () => imprimerDocumentA4(doc),
        enregistrer: (ouvrir) => exporterPdf(doc, nomFichier, ouvrir),
        succes: p.succes,
      })}
      onFermer={p.onFermer}
    />
  );
}
