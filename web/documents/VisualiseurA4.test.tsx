import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { documentFiche, documentListe } from '../testing/documentsEssai';
import { planDocument } from './mise-en-page';
import { VisualiseurA4, type ProprietesVisualiseurA4 } from './VisualiseurA4';

const g = globalThis as unknown as Record<string, unknown>;

afterEach(() => {
  cleanup();
  delete g.Capacitor;
  delete window.__zorvelBackHandled;
  vi.restoreAllMocks();
});

function monter(surcharges: Partial<ProprietesVisualiseurA4> = {}) {
  const actions = {
    onChangerOrientation: vi.fn(),
    onImprimer: vi.fn(async () => undefined),
    onTelechargerPdf: vi.fn(async () => undefined),
    onFermer: vi.fn(),
  };
  const props: ProprietesVisualiseurA4 = { ...documentListe(40, 'portrait', 4), ...actions, ...surcharges };
  const rendu = render(<VisualiseurA4 {...props} />);
  return { ...actions, props, rendu };
}

const lignesAffichees = () => [...screen.getByTestId('apercu-feuille-a4').querySelectorAll('tbody tr')].map((tr) => tr.children[0]!.textContent);
const indicateur = () => screen.getByTestId('doc-page-ind').textContent;
const suivante = () => fireEvent.click(screen.getByTestId('doc-page-suiv'));

describe('pages : celles du PDF', () => {
  it('40 lignes en portrait : les pages et les lignes du plan ; totaux et somme à la fin ; alignement selon l’index absolu', () => {
    const doc = { ...documentListe(40, 'portrait', 4), mentionSommeEnLettres: 'mille francs' };
    const plan = planDocument(doc);
    const parPage = plan.pages.map((p) => p.flatMap((b) => (b.type === 'tableau' ? b.rangees.filter((r) => r.indice >= 0) : [])));
    const deuxieme = parPage[1]![0]!.indice;
    const alignementsCellules = Array.from({ length: 40 }, (_, i) => (i === deuxieme ? [{ h: 'right' as const, v: 'top' as const }] : []));
    monter({ ...doc, alignementsCellules });
    expect(indicateur()).toBe(`Page 1 sur ${plan.pages.length}`);
    expect((screen.getByTestId('doc-page-prec') as HTMLButtonElement).disabled).toBe(true);
    expect(lignesAffichees()).toHaveLength(parPage[0]!.length);
    expect(screen.queryByTestId('doc-a4-somme-lettres')).toBeNull();
    suivante();
    expect(indicateur()).toBe(`Page 2 sur ${plan.pages.length}`);
    expect(lignesAffichees()[0]).toBe(`VLN-${String(deuxieme + 1).padStart(4, '0')}`);
    const premiere = screen.getByTestId('apercu-feuille-a4').querySelector('tbody td') as HTMLElement;
    expect([premiere.style.textAlign, premiere.style.verticalAlign]).toEqual(['right', 'top']);
    while (!(screen.getByTestId('doc-page-suiv') as HTMLButtonElement).disabled) suivante();
    expect(screen.getByTestId('doc-a4-somme-lettres').textContent).toBe('Arrêté le présent document à la somme de : mille francs.');
    expect(screen.getByTestId('apercu-feuille-a4').querySelector('.zorvel-doc-a4-ftr')!.textContent).toContain(
      `A4 Portrait · Page ${plan.pages.length} sur ${plan.pages.length}`,
    );
  });

  it('l’en-tête et le titre sur la première page seulement ; un nouveau titre revient à la page 1', () => {
    const { rendu, props } = monter({ ...documentListe(40, 'landscape', 4) });
    expect(screen.getByTestId('doc-a4-header-3col')).toBeDefined();
    suivante();
    expect(screen.queryByTestId('doc-a4-header-3col')).toBeNull();
    expect(screen.getByTestId('apercu-feuille-a4').querySelector('thead')!.textContent).toContain('N°');
    rendu.rerender(<VisualiseurA4 {...props} titre="Autre liste" />);
    expect(indicateur()).toMatch(/^Page 1 sur /);
  });

  it('sans sous-titre : rien sous le titre, comme le PDF ; la feuille a la taille A4', () => {
    monter({ ...documentListe(5, 'landscape', 7), sousTitre: undefined });
    const feuille = screen.getByTestId('apercu-feuille-a4');
    expect(feuille.dataset.orientation).toBe('landscape');
    expect(feuille.className).toBe('zorvel-doc-a4-sheet paysage');
    expect(feuille.style.width).toBe('1123px');
    expect(feuille.querySelector('.zorvel-doc-a4-soustitre')).toBeNull();
    expect(screen.getByTestId('doc-a4-header-3col').textContent).toMatch(/Date : 15\/03\/2026$/);
  });

  it('fiche : boîtes montant et pleine largeur, par rangées comme le PDF', () => {
    monter({ ...documentFiche('portrait') });
    const boites = screen.getAllByTestId('doc-a4-fiche-structuree').flatMap((r) => [...r.children].map((b) => b.className));
    expect(boites).toEqual([
      'zorvel-doc-a4-boite', 'zorvel-doc-a4-boite', 'zorvel-doc-a4-boite montant', 'zorvel-doc-a4-boite montant',
      'zorvel-doc-a4-boite pleine', 'zorvel-doc-a4-boite',
    ]);
  });
});

describe('dialogue et fermeture', () => {
  it('nommé, focus à l’intérieur, sans ⋯ ni Partager quand leurs actions manquent', () => {
    monter();
    const dialogue = screen.getByRole('dialog', { name: 'Visualiseur PDF A4 : Liste des membres du club' });
    expect(dialogue.getAttribute('aria-modal')).toBe('true');
    expect(dialogue.dataset.pdfSource).toBe('a4-proportionnel');
    expect(dialogue.contains(document.activeElement)).toBe(true);
    expect(screen.queryByTestId('doc-menu-plus-actions')).toBeNull();
    expect(screen.queryByTestId('apercu-partager')).toBeNull();
    expect(screen.getByRole('radiogroup', { name: 'Orientation A4' })).toBeDefined();
    expect(screen.getByRole('button', { name: "Retour à l'écran précédent" })).toBeDefined();
    expect(screen.getByRole('button', { name: 'Fermer le visualiseur documentaire' })).toBeDefined();
  });

  it('Échap : le menu d’abord, puis le visualiseur, une seule fois ; l’événement ne va pas plus loin', () => {
    const onOuvrirExterne = vi.fn();
    const { onFermer } = monter({ onOuvrirExterne });
    const plusLoin = vi.fn();
    document.addEventListener('keydown', plusLoin);
    const menu = screen.getByTestId('doc-menu-plus-actions');
    fireEvent.click(menu);
    expect(menu.getAttribute('aria-expanded')).toBe('true');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByTestId('apercu-ouvrir-externe')).toBeNull();
    expect(onFermer).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onFermer).toHaveBeenCalledOnce();
    expect(plusLoin).not.toHaveBeenCalled();
    document.removeEventListener('keydown', plusLoin);
  });

  it('retour du cadre : annulé, drapeau posé, menu puis fermeture ; démonté, plus rien', () => {
    const { onFermer, rendu } = monter({ onOuvrirExterne: vi.fn() });
    fireEvent.click(screen.getByTestId('doc-menu-plus-actions'));
    const retour = () => {
      const e = new Event('zorvel-back-viewer', { cancelable: true });
      window.__zorvelBackHandled = false;
      act(() => void window.dispatchEvent(e));
      return e;
    };
    let e = retour();
    expect([e.defaultPrevented, window.__zorvelBackHandled]).toEqual([true, true]);
    expect(screen.queryByTestId('apercu-ouvrir-externe')).toBeNull();
    expect(onFermer).not.toHaveBeenCalled();
    e = retour();
    expect(onFermer).toHaveBeenCalledOnce();
    rendu.unmount();
    e = retour();
    expect([e.defaultPrevented, window.__zorvelBackHandled]).toEqual([false, false]);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onFermer).toHaveBeenCalledOnce();
  });

  it('Retour, Fermer, orientation et menu appellent leurs actions', () => {
    const onOuvrirExterne = vi.fn();
    const { onFermer, onChangerOrientation } = monter({ onOuvrirExterne });
    fireEvent.click(screen.getByTestId('doc-btn-retour'));
    fireEvent.click(screen.getByTestId('fermer-apercu'));
    expect(onFermer).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByTestId('orientation-apercu-landscape'));
    expect(onChangerOrientation).toHaveBeenCalledWith('landscape');
    expect(screen.getByTestId('orientation-apercu-portrait').className).toBe('zorvel-btn primaire');
    fireEvent.click(screen.getByTestId('doc-menu-plus-actions'));
    fireEvent.click(screen.getByTestId('apercu-ouvrir-externe'));
    expect(screen.queryByTestId('apercu-ouvrir-externe')).toBeNull();
    return waitFor(() => expect(onOuvrirExterne).toHaveBeenCalledOnce());
  });
});

describe('actions', () => {
  it('Imprimer : avis pendant l’action, boutons bloqués, avis effacé ensuite', async () => {
    let finir: () => void = () => undefined;
    const onImprimer = vi.fn(() => new Promise<void>((f) => (finir = f)));
    monter({ ...documentListe(3, 'landscape', 3), onImprimer });
    fireEvent.click(screen.getByTestId('apercu-imprimer'));
    expect(screen.getByTestId('barre-doc-inferieure').textContent).toContain("Préparation de l'impression A4 Paysage…");
    expect((screen.getByTestId('apercu-telecharger-pdf') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId('apercu-imprimer'));
    expect(onImprimer).toHaveBeenCalledOnce();
    await act(async () => finir());
    expect(screen.queryByText("Préparation de l'impression A4 Paysage…")).toBeNull();
    expect((screen.getByTestId('apercu-imprimer') as HTMLButtonElement).disabled).toBe(false);
  });

  it('Enregistrer PDF en échec : l’avis part, le statut de l’appelant s’affiche', async () => {
    const onTelechargerPdf = vi.fn(async () => {
      throw new Error('disque plein');
    });
    const { rendu, props } = monter({ onTelechargerPdf });
    fireEvent.click(screen.getByTestId('apercu-telecharger-pdf'));
    expect(screen.getByText('Enregistrement du PDF A4 Portrait…')).toBeDefined();
    await waitFor(() => expect(screen.queryByText('Enregistrement du PDF A4 Portrait…')).toBeNull());
    rendu.rerender(<VisualiseurA4 {...props} onTelechargerPdf={onTelechargerPdf} statutOperation="Erreur export PDF : disque plein" />);
    expect(screen.getByText('Erreur export PDF : disque plein').getAttribute('aria-live')).toBe('polite');
  });

  it('Partager : l’action de l’appelant seule ; sinon un PDF raté renvoie à l’enregistrement', async () => {
    const onPartager = vi.fn();
    const genererPdfBase64 = vi.fn(async () => ({ ok: true, base64: 'QQ==' }));
    const premier = monter({ onPartager, genererPdfBase64 });
    fireEvent.click(screen.getByTestId('apercu-partager'));
    await waitFor(() => expect(onPartager).toHaveBeenCalledOnce());
    expect(genererPdfBase64).not.toHaveBeenCalled();
    premier.rendu.unmount();

    const echec = vi.fn(async () => ({ ok: false }));
    const { onTelechargerPdf } = monter({ genererPdfBase64: echec });
    fireEvent.click(screen.getByTestId('apercu-partager'));
    await waitFor(() => expect(onTelechargerPdf).toHaveBeenCalledOnce());
    expect(echec).toHaveBeenCalledOnce();
  });
});

describe('pages PDF du téléphone', () => {
  const PNG = 'data:image/png;base64,iVBORw0KGgo=';

  function installerGreffon(renderPdfPages: (args: { base64: string; maxWidth: number }) => Promise<unknown>) {
    g.Capacitor = { isNativePlatform: () => true, Plugins: { ZorvelNative: { renderPdfPages } } };
  }

  it('remplacent la feuille HTML ; avis pendant le rendu ; texte de remplacement', async () => {
    const rendre = vi.fn(async () => ({ pages: [PNG, PNG].map((dataUrl) => ({ dataUrl, widthPx: 1200, heightPx: 1697 })) }));
    installerGreffon(rendre);
    const genererPdfBase64 = vi.fn(async () => ({ ok: true, base64: 'JVBERi0=' }));
    monter({ genererPdfBase64 });
    expect(screen.getByText('Rendu interne du PDF officiel en cours…')).toBeDefined();
    await waitFor(() => expect(screen.getByRole('dialog').dataset.pdfSource).toBe('native-pdfrenderer'));
    expect(rendre).toHaveBeenCalledWith({ base64: 'JVBERi0=', maxWidth: 1200 });
    expect(indicateur()).toBe('Page 1 sur 2');
    expect(screen.getByTestId('apercu-page-pdf-native').getAttribute('alt')).toBe('Page PDF 1 sur 2 — Liste des membres du club');
    expect(screen.getByTestId('apercu-feuille-a4').className).toContain('is-pdf-natif');
    expect(screen.queryByText('Rendu interne du PDF officiel en cours…')).toBeNull();
  });

  it('un résultat arrivé après un changement d’orientation est jeté', async () => {
    const attentes: Array<() => void> = [];
    installerGreffon((args) => new Promise((fin) => attentes.push(() => fin({ pages: [{ dataUrl: PNG, widthPx: args.maxWidth, heightPx: 100 }] }))));
    const genererPdfBase64 = vi.fn(async () => ({ ok: true, base64: 'QQ==' }));
    const { rendu, props } = monter({ genererPdfBase64 });
    await waitFor(() => expect(attentes).toHaveLength(1));
    const paysage = vi.fn(async () => ({ ok: true, base64: 'QUE=' }));
    rendu.rerender(<VisualiseurA4 {...props} orientation="landscape" genererPdfBase64={paysage} />);
    await waitFor(() => expect(attentes).toHaveLength(2));
    await act(async () => attentes[0]!());
    expect(screen.getByRole('dialog').dataset.pdfSource).toBe('a4-proportionnel');
    await act(async () => attentes[1]!());
    expect(screen.getByRole('dialog').dataset.pdfSource).toBe('native-pdfrenderer');
    expect(screen.getByTestId('apercu-page-pdf-native').getAttribute('alt')).toBe('Page PDF 1 sur 1 — Liste des membres du club');
  });

  it('une image qui n’est pas un PNG ou JPEG sûr laisse la feuille HTML', async () => {
    installerGreffon(async () => ({ pages: [{ dataUrl: 'data:image/svg+xml;base64,PHN2Zz4=', widthPx: 1, heightPx: 1 }] }));
    const genererPdfBase64 = vi.fn(async () => ({ ok: true, base64: 'QQ==' }));
    monter({ genererPdfBase64 });
    await waitFor(() => expect(screen.queryByText('Rendu interne du PDF officiel en cours…')).toBeNull());
    expect(screen.getByRole('dialog').dataset.pdfSource).toBe('a4-proportionnel');
  });
});
