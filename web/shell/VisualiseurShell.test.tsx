// The shell's document viewer: the document built for the chosen orientation with the current
// settings, the file name, the status after each action (a rejected save included), and a late
// answer that never lands on another document.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { documentListe, structureEssai } from '../testing/documentsEssai';
import { exporterPdf } from '../documents/pdf';
import { imprimerDocumentA4 } from '../documents/impression';
import type { DocumentShell } from './document-shell';
import { useDocumentShell } from './useDocumentShell';
import VisualiseurShell from './VisualiseurShell';

vi.mock('../documents/pdf', () => ({ exporterPdf: vi.fn(), produirePdfBase64: vi.fn(async () => ({ ok: true, base64: '' })) }));
vi.mock('../documents/impression', () => ({ imprimerDocumentA4: vi.fn() }));

afterEach(() => {
  cleanup();
  vi.resetAllMocks();
});

let ouvrir: (d: DocumentShell) => void = () => undefined;
const structure = structureEssai({ nomOrganisme: 'Club courant' });

function Banc() {
  const d = useDocumentShell();
  ouvrir = d.ouvrirDocumentShell;
  if (!d.documentShell) return <p data-testid="ferme">fermé</p>;
  return (
    <VisualiseurShell
      document={d.documentShell}
      numero={d.numero}
      structure={structure}
      statut={d.statutDocumentShell}
      onChangerOrientation={d.changerOrientationDocumentShell}
      onFermer={d.fermerDocumentShell}
      onStatut={d.signalerStatutDocumentShell}
    />
  );
}

function rapport(nom = 'Synthese-vln'): DocumentShell & { construireOptions: ReturnType<typeof vi.fn> } {
  return { nomBaseFichier: nom, orientation: 'portrait', construireOptions: vi.fn((o) => ({ ...documentListe(3, o, 4), structure: structureEssai() })) };
}

const statut = () => document.querySelector('[data-testid="visualiseur-a4-interne"]')?.textContent ?? '';

describe('le visualiseur du cadre', () => {
  it('enregistre et ouvre sous le nom et l’orientation choisis, avec les réglages courants ; statuts selon ok', async () => {
    render(<Banc />);
    const doc = rapport();
    act(() => ouvrir(doc));
    vi.mocked(exporterPdf).mockResolvedValueOnce({ ok: true, message: '', definition: {} as never });
    fireEvent.click(screen.getByTestId('apercu-telecharger-pdf'));
    await waitFor(() => expect(statut()).toContain('PDF enregistré.'));
    const [envoye, nom, ouvrirApres] = vi.mocked(exporterPdf).mock.calls[0];
    expect([envoye.structure.nomOrganisme, envoye.orientation, envoye.typeDocument, nom, ouvrirApres]).toEqual([
      'Club courant',
      'portrait',
      'liste',
      'Synthese-vln-portrait.pdf',
      false,
    ]);

    fireEvent.click(screen.getByTestId('orientation-apercu-landscape'));
    expect(doc.construireOptions).toHaveBeenLastCalledWith('landscape');
    vi.mocked(exporterPdf).mockRejectedValueOnce(new Error('pdfmake absent'));
    fireEvent.click(screen.getByTestId('doc-menu-plus-actions'));
    fireEvent.click(screen.getByTestId('apercu-ouvrir-externe'));
    await waitFor(() => expect(statut()).toContain("Échec de l'export PDF."));
    expect(vi.mocked(exporterPdf).mock.calls[1].slice(1)).toEqual(['Synthese-vln-landscape.pdf', true]);

    vi.mocked(imprimerDocumentA4).mockResolvedValueOnce({ ok: false, message: 'Impression Android impossible : x', definition: {} as never });
    fireEvent.click(screen.getByTestId('apercu-imprimer'));
    await waitFor(() => expect(statut()).toContain('Impression Android impossible : x'));
  });

  it('une réponse arrivée après le remplacement du document ne s’affiche pas sur le nouveau', async () => {
    render(<Banc />);
    act(() => ouvrir(rapport('Ancien')));
    let finir: (v: Awaited<ReturnType<typeof exporterPdf>>) => void = () => undefined;
    vi.mocked(exporterPdf).mockReturnValueOnce(new Promise((r) => (finir = r)));
    fireEvent.click(screen.getByTestId('apercu-telecharger-pdf'));
    act(() => ouvrir(rapport('Nouveau')));
    await act(async () => finir({ ok: true, message: 'Fichier enregistré dans : Ancien-portrait.pdf', definition: {} as never }));
    expect(statut()).not.toContain('Ancien-portrait.pdf');
    fireEvent.click(screen.getByTestId('fermer-apercu'));
    expect(screen.getByTestId('ferme')).toBeTruthy();
  });
});
