// Mounts the A4 viewer on a long list and times what the user waits for: the sheet on screen after
// opening, and the next page after a click.
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import { installerPolicesPdfDansLaPage } from '../../web/documents/chargeurPdf';
import { VisualiseurA4 } from '../../web/documents/VisualiseurA4';
import { documentListe } from '../../web/testing/documentsEssai';
import '../../web/documents/VisualiseurA4.css';

const peint = () => new Promise<void>((ok) => requestAnimationFrame(() => requestAnimationFrame(() => ok())));

async function mesurer(n: number) {
  const racine = createRoot(document.getElementById('root')!);
  const doc = documentListe(n, 'landscape', 9);
  const rien = () => undefined;
  const t0 = performance.now();
  flushSync(() =>
    racine.render(
      <VisualiseurA4 {...doc} onChangerOrientation={rien} onImprimer={rien} onTelechargerPdf={rien} onFermer={rien} />,
    ),
  );
  await peint();
  const ouvertureMs = performance.now() - t0;
  // The sheet takes the PDF's font once, just after it is first on screen; page changes are timed
  // once it is in, the font's one-off arrival counted on its own.
  await installerPolicesPdfDansLaPage();
  await document.fonts.ready;
  await peint();
  const policesMs = performance.now() - t0;
  const changements: number[] = [];
  for (let i = 0; i < 10; i++) {
    const suivant = document.querySelector<HTMLButtonElement>('[data-testid="doc-page-suiv"]')!;
    const t1 = performance.now();
    flushSync(() => suivant.click());
    await peint();
    changements.push(performance.now() - t1);
  }
  const indicateur = document.querySelector('[data-testid="doc-page-ind"]')!.textContent;
  const lignes = document.querySelectorAll('[data-testid="apercu-feuille-a4"] tbody tr').length;
  racine.unmount();
  return { ouvertureMs, policesMs, changements, indicateur, lignes };
}

declare global {
  interface Window {
    mesurerVisualiseur: typeof mesurer;
  }
}
window.mesurerVisualiseur = mesurer;
document.body.dataset.pret = '1';
