import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { documentFiche, documentListe, PNG_1PX, structureEssai } from '../testing/documentsEssai';
import { documentHtmlA4, echapperHtml, imprimerDocumentA4, imprimerViaPont } from './impression';
import type { DocumentA4 } from './modele';

const fabriquerPdf = vi.hoisted(() => vi.fn(async () => 'JVBERi0xLjM='));
vi.mock('./chargeurPdf', async (original) => ({ ...(await original<object>()), definitionEnPdfBase64: fabriquerPdf }));

const g = globalThis as unknown as Record<string, unknown>;

function installerMobile(printPdf: (args: Record<string, unknown>) => Promise<unknown>) {
  const appels: Array<Record<string, unknown>> = [];
  const plugin = {
    printPdf(this: unknown, args: Record<string, unknown>) {
      appels.push(args);
      return printPdf(args);
    },
  };
  g.Capacitor = { isNativePlatform: () => true, Plugins: { ZorvelNative: plugin } };
  return appels;
}

const lire = (html: string) => new DOMParser().parseFromString(html, 'text/html');

beforeEach(() => fabriquerPdf.mockClear());
afterEach(() => {
  delete g.Capacitor;
  document.body.replaceChildren();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('échappement', () => {
  it.each([
    ['<b a="1">&</b>', '&lt;b a=&quot;1&quot;&gt;&amp;&lt;/b&gt;'],
    [undefined, ''],
    [null, ''],
    [12, '12'],
    ["l'été", "l'été"],
  ])('%j', (valeur, attendu) => expect(echapperHtml(valeur)).toBe(attendu));
});

describe('page imprimable', () => {
  const base = (s: Partial<DocumentA4> = {}): DocumentA4 => ({ ...documentFiche(), ...s });

  it('un titre porteur de balise reste du texte, dans title et h1', () => {
    const titre = '<img src=x onerror=alert(1)>';
    const page = lire(documentHtmlA4(base({ titre })));
    expect(page.title).toBe(titre);
    expect(page.querySelector('h1')!.textContent).toBe(titre);
    expect(page.querySelectorAll('img')).toHaveLength(0);
  });

  it('aucune image hostile ou hors format, aucun attribut on*', () => {
    for (const url of ['data:image/png;base64,AA" onerror="x', 'data:image/webp;base64,UklGRg==', 'javascript:alert(1)']) {
      const s = structureEssai({ afficherLogo: true, logoDataUrl: url, apposerSignature: true, signatureDataUrl: url });
      const page = lire(documentHtmlA4(base({ structure: s })));
      expect(page.querySelectorAll('img')).toHaveLength(0);
      expect([...page.querySelectorAll('*')].flatMap((el) => el.getAttributeNames()).filter((a) => a.startsWith('on'))).toEqual([]);
    }
    const s = structureEssai({ afficherLogo: true, logoDataUrl: PNG_1PX, apposerSignature: true, signatureDataUrl: PNG_1PX, apposerCachet: true, cachetDataUrl: PNG_1PX });
    const page = lire(documentHtmlA4(base({ structure: s })));
    expect([...page.querySelectorAll('img')].map((i) => [i.alt, i.getAttribute('src') === PNG_1PX])).toEqual([
      ['Logo', true],
      ['Signature', true],
      ['Cachet', true],
    ]);
    expect(page.querySelector('.sign')!.textContent).toContain('Signature importée');
  });

  it('en-tête, boîtes, sections, somme et signature', () => {
    const page = lire(documentHtmlA4(base()));
    expect(page.documentElement.lang).toBe('fr');
    expect(page.querySelector('.org')!.textContent).toBe('Club des Entrepreneurs de Poto-Poto');
    expect(page.querySelector('.meta')!.textContent).toBe('République du Congo\nDevise : FCFA (XAF)\nRéf. : VLN-2026-0042\nDate : 15/03/2026');
    // Neither the header levels nor the subtitle, legal note or second box are on this page.
    expect(page.body.textContent).not.toContain('Antenne de Brazzaville');
    expect(page.body.textContent).not.toContain('Adhésion et cotisations');
    expect(page.body.textContent).not.toContain('Document établi sur la foi');
    expect([...page.querySelectorAll('.fbox')].map((b) => b.className)).toEqual([
      'fbox', 'fbox', 'fbox amt', 'fbox amt', 'fbox full', 'fbox',
    ]);
    expect([...page.querySelectorAll('.sec-box')].map((b) => b.className)).toEqual(['sec-box simple', 'sec-box juridique']);
    expect(page.querySelector('.sec-box li')!.textContent).toBe('Assiduité');
    expect(page.querySelector('.somme-box')!.textContent).toBe('Arrêté le présent document à la somme de : vingt mille francs CFA.');
    const signe = page.querySelector('.sign')!;
    expect(signe.textContent).toBe('Fait à Brazzaville, le 15/03/2026Le PrésidentSignature et cachetM. Jean Mabiala');
  });

  it('sans référence : la mention et la date seules ; sans ville : huit soulignés', () => {
    const page = lire(documentHtmlA4(base({ reference: undefined, structure: structureEssai({ villeSignature: '', signataireFonction: '', signataireNom: '', signataireTitre: '' }) })));
    expect(page.querySelector('.meta')!.textContent).toBe('République du Congo\nDevise : FCFA (XAF)\nDate : 15/03/2026');
    expect(page.querySelector('.sign')!.textContent).toBe('Fait à ________, le 15/03/2026Le ResponsableSignature et cachet');
  });

  it.each([
    ['portrait', '@page { size: A4 portrait; margin: 12mm; }', 'repeat(2, 1fr)', 'font-size: 12px; table-layout', 'A4 Portrait'],
    ['landscape', '@page { size: A4 landscape; margin: 10mm; }', 'repeat(3, 1fr)', 'font-size: 11px; table-layout', 'A4 Paysage'],
  ] as const)('règles %s, pied sans faux compte de pages', (orientation, regle, grille, table, pied) => {
    const page = lire(documentHtmlA4(documentListe(40, orientation, 4)));
    const style = page.querySelector('style')!.textContent!;
    expect(style).toContain(regle);
    expect(style).toContain(grille);
    expect(style).toContain(table);
    expect(style).toContain('thead { display: table-header-group; }');
    expect([...page.querySelectorAll('.ftr span')].map((s) => s.textContent)).toEqual(['', pied]);
  });

  it('cellules : style en ligne par réglage, colonne ou défaut ; lignes complétées ; totaux en gras', () => {
    const d: DocumentA4 = {
      ...documentListe(2, 'portrait', 3),
      lignes: [['a'], ['b', 'c', 'd']],
      densiteTableau: 'compact',
      alignements: ['center', 'right', 'bogus' as 'left'],
      alignementsEntetes: [{ h: 'right', v: 'top', pad: 'confort' }],
      alignementsCellules: [[{ v: 'bottom' }], [{ h: 'left;color:red' as 'left' }]],
    };
    const page = lire(documentHtmlA4(d));
    expect(page.querySelector('th')!.getAttribute('style')).toBe('text-align:right;vertical-align:top;padding:14px 16px');
    expect(page.querySelectorAll('th')[2]!.getAttribute('style')).toBe('text-align:left;vertical-align:middle;padding:6px 9px');
    const lignes = [...page.querySelectorAll('tbody tr')];
    expect([...lignes[0]!.children].map((c) => c.textContent)).toEqual(['a', '', '']);
    expect(lignes[0]!.children[0]!.getAttribute('style')).toBe('text-align:center;vertical-align:bottom;padding:6px 9px');
    expect(lignes[1]!.children[0]!.getAttribute('style')).toBe('text-align:center;vertical-align:middle;padding:6px 9px');
    expect(lignes[2]!.className).toBe('tot');
    expect(lignes[2]!.querySelector('strong')!.textContent).toBe('Total');
    expect(lignes[2]!.children[1]!.getAttribute('style')).toBe('text-align:right;vertical-align:middle;padding:6px 9px');
  });
});

describe('imprimerViaPont', () => {
  it('téléphone : printPdf avec print-<ms>.pdf, sans cadre', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_123);
    const appels = installerMobile(async () => undefined);
    expect(await imprimerViaPont('QQ==', '<p>x</p>', 'Liste', 'landscape')).toEqual({
      ok: true,
      message: "Service d'impression Android ouvert (Paysage).",
    });
    expect(appels).toEqual([{ filename: 'print-1700000000123.pdf', base64: 'QQ==', jobName: 'Liste', orientation: 'landscape' }]);
    expect(document.querySelector('iframe')).toBeNull();
    installerMobile(() => Promise.reject('imprimante absente'));
    expect(await imprimerViaPont('QQ==', '', 'x')).toEqual({ ok: false, message: 'Impression Android impossible : imprimante absente' });
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('bureau et navigateur : cadre caché, réponse immédiate, impression 180 ms plus tard, cadre retiré 3 s après', async () => {
    vi.useFakeTimers();
    const principal = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    const r = await imprimerViaPont('', '<!doctype html><html><body><h1>Bonjour</h1></body></html>', 'x');
    expect(r).toEqual({ ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." });
    const cadre = document.querySelector('iframe')!;
    expect(cadre.getAttribute('style')).toBe('position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden');
    expect(cadre.contentDocument!.querySelector('h1')!.textContent).toBe('Bonjour');
    const imprimer = vi.fn();
    cadre.contentWindow!.focus = () => undefined;
    cadre.contentWindow!.print = imprimer;
    vi.advanceTimersByTime(179);
    expect(imprimer).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(imprimer).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(2_999);
    expect(cadre.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(cadre.isConnected).toBe(false);
    expect(principal).not.toHaveBeenCalled();
  });

  it('un cadre qui refuse d’imprimer renvoie au dialogue de la fenêtre', async () => {
    vi.useFakeTimers();
    const principal = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    await imprimerViaPont('', '<p>x</p>', 'x');
    document.querySelector('iframe')!.contentWindow!.focus = () => undefined;
    document.querySelector('iframe')!.contentWindow!.print = () => {
      throw new Error('refus');
    };
    vi.advanceTimersByTime(180);
    expect(principal).toHaveBeenCalledOnce();
  });
});

describe('imprimerDocumentA4', () => {
  it('bureau : aucun PDF fabriqué, la définition rendue', async () => {
    vi.useFakeTimers();
    const r = await imprimerDocumentA4({ ...documentListe(3, 'landscape', 3) });
    expect(r.ok).toBe(true);
    expect(r.definition.pageOrientation).toBe('landscape');
    expect(fabriquerPdf).not.toHaveBeenCalled();
    expect(document.querySelector('iframe')!.contentDocument!.title).toBe('Liste des membres du club');
  });

  it('téléphone : le PDF part au service d’impression, orientation portrait par défaut', async () => {
    const appels = installerMobile(async () => undefined);
    const d = documentListe(3, 'portrait', 3);
    delete d.orientation;
    const r = await imprimerDocumentA4(d);
    expect(r).toMatchObject({ ok: true, message: "Service d'impression Android ouvert (Portrait)." });
    expect(fabriquerPdf).toHaveBeenCalledOnce();
    expect(appels[0]).toMatchObject({ base64: 'JVBERi0xLjM=', jobName: 'Liste des membres du club', orientation: 'portrait' });
  });

  it('téléphone : un échec du PDF rejette', async () => {
    installerMobile(async () => undefined);
    fabriquerPdf.mockRejectedValueOnce(new Error('police absente'));
    await expect(imprimerDocumentA4(documentFiche())).rejects.toThrow('police absente');
  });
});
