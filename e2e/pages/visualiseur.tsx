// Mounts the A4 viewer on a sample document with recorded actions. Query: ?doc=liste|fiche|certificat
// (default liste), n=rows, o=portrait|landscape, theme=clair|sombre, pdf=1 (gives genererPdfBase64),
// partager=1, externe=1, scene=<px> (a stage of fixed width, for fit tests).
// The application's style sheet first, as in the application, where the viewer loads later.
import '../../web/assets/style.css';
import { StrictMode, useCallback, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { VisualiseurA4 } from '../../web/documents/VisualiseurA4';
import { documentFiche, documentListe } from '../../web/testing/documentsEssai';
import { produirePdfBase64 } from '../../web/documents/pdf';
import type { Orientation } from '../../web/documents/preferences';

const q = new URLSearchParams(location.search);
document.documentElement.dataset.theme = q.get('theme') ?? 'clair';
if (q.get('scene')) {
  const regle = document.createElement('style');
  regle.textContent = `.zorvel-doc-v-stage { flex: none; width: ${Number(q.get('scene'))}px; }`;
  document.head.append(regle);
}

type Action = [string, ...unknown[]];
declare global {
  interface Window {
    __actions: Action[];
    __pdfEnAttente?: number;
    __echecPdf?: boolean;
  }
}
window.__actions = [];
const noter = (...a: Action) => window.__actions.push(a);

function Page() {
  const [orientation, setOrientation] = useState<Orientation>((q.get('o') as Orientation) ?? 'portrait');
  const [ouvert, setOuvert] = useState(true);
  const genre = q.get('doc') ?? 'liste';
  const n = Number(q.get('n') ?? 40);
  const doc =
    genre === 'fiche'
      ? documentFiche(orientation)
      : genre === 'certificat'
        ? { ...documentFiche(orientation), titre: 'Certificat officiel de réussite de module', pairesFiche: [], sections: [], entetes: [], lignes: [], mentionSommeEnLettres: undefined, mentionValidationJuridique: undefined, reference: 'CERT-VLN-0007' }
        : { ...documentListe(n, orientation, Number(q.get('colonnes') ?? (orientation === 'landscape' ? 9 : 6))), sousTitre: q.get('soustitre') ?? undefined };
  const genererPdfBase64 = useCallback(async () => {
    noter('genererPdfBase64', orientation);
    if (window.__pdfEnAttente) await new Promise((r) => setTimeout(r, window.__pdfEnAttente));
    if (window.__echecPdf) return { ok: false };
    return produirePdfBase64({ ...doc, orientation });
    // The document follows the orientation; a new function means a new document.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [orientation]);
  if (!ouvert) return <p data-testid="ferme">fermé</p>;
  return (
    <VisualiseurA4
      {...doc}
      orientation={orientation}
      modeOfficielZorvel={
        genre === 'certificat'
          ? { apprenant: 'Adèle Nkounkou', corpsTexte: 'ZORVEL certifie que Adèle Nkounkou a réussi le module « Membres » de ZORVEL Farnolt Pro avec la note vérifiée de 16/20.', dateReussite: '14/03/2026' }
          : undefined
      }
      genererPdfBase64={q.get('pdf') === '1' ? genererPdfBase64 : undefined}
      nomFichierPdf={q.get('nom') ?? undefined}
      onChangerOrientation={(o) => {
        noter('onChangerOrientation', o);
        setOrientation(o);
      }}
      onImprimer={async () => {
        noter('onImprimer');
        await new Promise((r) => setTimeout(r, 200));
      }}
      onTelechargerPdf={async () => {
        noter('onTelechargerPdf');
        await new Promise((r) => setTimeout(r, 200));
      }}
      onOuvrirExterne={q.get('externe') === '1' ? () => noter('onOuvrirExterne') : undefined}
      onPartager={q.get('partager') === '1' ? () => noter('onPartager') : undefined}
      onFermer={() => {
        noter('onFermer');
        setOuvert(false);
      }}
    />
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
document.body.dataset.pret = '1';
