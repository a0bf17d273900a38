import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { documentFiche, documentListe } from '../testing/documentsEssai';
import { largeurTexte } from './texte-pdf';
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

describe('pages', () => {
  it('40 lignes en portrait : 18, 18, 4 ; totaux au dernier seulement ; alignement selon l’index absolu', () => {
    const alignementsCellules = Array.from({ length: 40 }, (_, i) => (i === 18 ? [{ h: 'right' as const, v: 'top' as const }] : []));
    monter({ alignementsCellules, mentionSommeEnLettres: 'mille francs' });
    expect(indicateur()).toBe('Page 1 sur 3');
    expect((screen.getByTestId('doc-page-prec') as HTMLButtonElement).disabled).toBe(true);
    expect(lignesAffichees()).toHaveLength(18);
    expect(screen.queryByText('Total')).toBeNull();
    expect(screen.queryByTestId('doc-a4-somme-lettres')).toBeNull();
    suivante();
    expect(indicateur()).toBe('Page 2 sur 3');
    expect(lignesAffichees()[0]).toBe('VLN-0019');
    const premiere = screen.getByTestId('apercu-feuille-a4').querySelector('tbody td') as HTMLElement;
    expect([premiere.style.textAlign, premiere.style.verticalAlign]).toEqual(['right', 'top']);
    suivante();
    expect(lignesAffichees()).toHaveLength(4);
    expect(screen.getByTestId('apercu-feuille-a4').querySelector('tfoot')!.textContent).toContain('Total');
    expect(screen.getByTestId('doc-a4-somme-lettres').textContent).toBe('Arrêté le présent document à la somme de : mille francs.');
    expect((screen.getByTestId('doc-page-suiv') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId('apercu-feuille-a4').querySelector('.zorvel-doc-a4-ftr')!.textContent).toContain('A4 Portrait · Page 3 sur 3');
  });

  it('paysage : 4 pages de 12, 12, 12, 4 lignes, l’en-tête et le pied sur chacune ; boîtes et 40 lignes : une page ; un nouveau titre revient à la page 1', () => {
    const { rendu, props } = monter({ ...documentListe(40, 'landscape', 4) });
    const feuille = () => screen.getByTestId('apercu-feuille-a4');
    const vues: [number, string, string][] = [];
    for (let p = 1; p <= 4; p++) {
      expect(indicateur()).toBe(`Page ${p} sur 4`);
      vues.push([lignesAffichees().length, screen.getByTestId('doc-a4-header-3col').textContent!, feuille().querySelector('.zorvel-doc-a4-ftr')!.textContent!]);
      if (p < 4) suivante();
    }
    expect(vues.map(([n]) => n)).toEqual([12, 12, 12, 4]);
    for (const [, entete, pied] of vues) {
      expect(entete).toContain('Club des Entrepreneurs de Poto-Poto');
      expect(entete).toMatch(/Format : A4 Paysage$/);
      expect(pied).toMatch(/^Club des Entrepreneurs de Poto-PotoA4 Paysage · Page \d sur 4$/);
    }
    rendu.rerender(<VisualiseurA4 {...props} titre="Autre liste" />);
    expect(indicateur()).toBe('Page 1 sur 4');
    rendu.rerender(<VisualiseurA4 {...props} pairesFiche={[{ libelle: 'a', valeur: 'b' }]} />);
    expect(indicateur()).toBe('Page 1 sur 1');
    expect(lignesAffichees()).toHaveLength(40);
    rendu.rerender(<VisualiseurA4 {...props} sections={[{ titre: 'Notes', paragraphes: ['Une section'] }]} />);
    expect(indicateur()).toBe('Page 1 sur 1');
  });

  it('les colonnes du tableau : les mêmes sur chaque page, chacune au moins aussi large que son plus long mot', () => {
    const doc = documentListe(30, 'portrait', 4);
    doc.lignes[20]![2] = 'Établissements Anticonstitutionnellement';
    monter(doc);
    const colonnes = () => [...screen.getByTestId('apercu-feuille-a4').querySelectorAll('col')].map((c) => c.style.width);
    const premiere = colonnes();
    expect(premiere).toHaveLength(4);
    suivante();
    expect(colonnes()).toEqual(premiere);
    const largeurs = premiere.map((l) => Number.parseFloat(l));
    // Padding 12 px each side: the third column keeps room for "Anticonstitutionnellement" at 12 px.
    expect(largeurs[2]! - 24).toBeGreaterThan(largeurTexte('Anticonstitutionnellement', 12));
    expect(largeurs.reduce((s, l) => s + l, 0)).toBeLessThanOrEqual(714);
    // No cell of this page may break a word inside.
    expect(screen.getByTestId('apercu-feuille-a4').querySelectorAll('.zorvel-doc-a4-coupable')).toHaveLength(0);
  });

  it('un mot plus large que toute colonne : sa cellule seule peut le couper, les autres gardent leurs mots', () => {
    const doc = documentListe(5, 'portrait', 4);
    doc.lignes[1]![1] = 'W'.repeat(400);
    monter(doc);
    const coupables = [...screen.getByTestId('apercu-feuille-a4').querySelectorAll('.zorvel-doc-a4-coupable')].map((c) => c.textContent);
    expect(coupables).toEqual(['W'.repeat(400)]);
  });

  it('sans sous-titre : le format, l’orientation et le nombre de colonnes ; en-tête et feuille', () => {
    monter({ ...documentListe(5, 'landscape', 7), sousTitre: undefined, dateDocument: '' });
    const feuille = screen.getByTestId('apercu-feuille-a4');
    expect(feuille.dataset.orientation).toBe('landscape');
    expect(feuille.className).toBe('zorvel-doc-a4-sheet paysage');
    expect(feuille.style.width).toBe('1123px');
    expect(within(feuille).getByText('Format Paysage (A4 horizontal) (297 × 210 mm) · 7 colonnes')).toBeDefined();
    expect(screen.getByTestId('doc-a4-header-3col').textContent).toMatch(/Date : \d{2}\/\d{2}\/\d{4}Format : A4 Paysage$/);
  });

  it('fiche : colonnes 1, 3, 5… en gras ; boîtes montant et pleine largeur', () => {
    monter({ ...documentFiche('portrait') });
    const cellules = [...screen.getByTestId('apercu-feuille-a4').querySelectorAll('tbody tr:first-child td')];
    expect(cellules.map((c) => c.className)).toEqual(['zorvel-doc-a4-cle', '', 'zorvel-doc-a4-cle']);
    const boites = [...screen.getByTestId('doc-a4-fiche-structuree').children].map((b) => b.className);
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
