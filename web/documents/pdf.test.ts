import { describe, expect, it } from 'vitest';
import type { Content, TDocumentDefinitions } from 'pdfmake/interfaces';
import { definitionEnPdfBase64, policesDisponibles, systemeFichiersPolices } from './chargeurPdf';
import { documentFiche, documentListe, PNG_1PX, structureEssai } from '../testing/documentsEssai';
import { issue } from '../testing/attente';
import type { DocumentA4 } from './modele';
import { boitesLibelleValeur, definitionPdfA4, margeCelluleVerticale, nomFichierPdf } from './pdf';

type Noeud = Record<string, unknown>;

/** Every object node of a definition, depth first. */
function noeuds(racine: unknown): Noeud[] {
  const vus: Noeud[] = [];
  const visiter = (v: unknown) => {
    if (Array.isArray(v)) v.forEach(visiter);
    else if (typeof v === 'object' && v !== null) {
      vus.push(v as Noeud);
      Object.values(v).forEach(visiter);
    }
  };
  visiter(racine);
  return vus;
}

/** All texts of a definition, runs joined. */
function textes(racine: unknown): string[] {
  const plat = (t: unknown): string => (typeof t === 'string' ? t : Array.isArray(t) ? t.map(plat).join('') : typeof t === 'object' && t ? plat((t as Noeud).text) : '');
  return noeuds(racine).filter((n) => 'text' in n).map((n) => plat(n.text));
}

function tableauPrincipal(def: TDocumentDefinitions) {
  return noeuds(def.content).find((n) => typeof n.table === 'object' && (n.table as Noeud).headerRows === 1) as
    | { table: { body: Noeud[][]; widths: unknown[]; dontBreakRows?: boolean }; layout: Record<string, (i: number, n: unknown) => number> }
    | undefined;
}

function pied(def: TDocumentDefinitions, page: number, total: number): string {
  const f = def.footer as (p: number, t: number) => Content;
  return textes(f(page, total)).join('|');
}

const doc = (surcharges: Partial<DocumentA4> = {}): DocumentA4 => ({
  titre: 'Rapport',
  dateDocument: '15/03/2026',
  structure: structureEssai(),
  entetes: [],
  lignes: [],
  signable: false,
  ...surcharges,
});

describe('page et pied', () => {
  it.each([
    ['portrait', 9, 'A4 Portrait · Page 2 sur 3', [399, 140]],
    ['landscape', 8.5, 'A4 Paysage · Page 3 sur 3', [582, 204]],
  ] as const)('%s', (orientation, taille, texte, bandeau) => {
    const def = definitionPdfA4(doc({ orientation }));
    expect(def).toMatchObject({ pageSize: 'A4', pageOrientation: orientation, pageMargins: [28, 28, 28, 42] });
    expect(def.defaultStyle).toEqual({ font: 'Roboto', fontSize: taille, color: '#111318' });
    const [p, t] = texte.match(/(\d) sur (\d)/)!.slice(1).map(Number);
    expect(pied(def, p!, t!)).toBe(`|${texte}`);
    // The first page's stack opens with the stripe.
    const rects = ((def.content as unknown as Noeud[])[0]!.stack as Noeud[])[0]!.canvas as Array<{ w: number }>;
    expect(rects.map((r) => r.w)).toEqual(bandeau);
  });

  it('sans orientation : portrait ; titre en majuscules, marge selon le sous-titre', () => {
    const sans = definitionPdfA4(doc({ titre: 'Fiche été' }));
    expect(sans.pageOrientation).toBe('portrait');
    expect(noeuds(sans.content).find((n) => n.style === 'titre')).toMatchObject({ text: 'FICHE ÉTÉ', margin: [0, 0, 0, 12] });
    const avec = definitionPdfA4(doc({ sousTitre: 'Sous' }));
    expect(noeuds(avec.content).find((n) => n.style === 'titre')!.margin).toEqual([0, 0, 0, 4]);
    expect(noeuds(avec.content).find((n) => n.text === 'Sous')).toMatchObject({ fontSize: 8.5, color: '#475569' });
  });

  it.each([
    ['Fiche Entrepreneur membre — Awa', { info: { title: 'Fiche Entrepreneur membre — Awa' }, displayTitle: true }],
    ['  Liste  ', { info: { title: 'Liste' }, displayTitle: true }],
    ['   ', { info: undefined, displayTitle: undefined }],
  ] as const)('titre %j dans les informations du PDF', (titre, attendu) => {
    const d = definitionPdfA4(doc({ titre }));
    expect({ info: d.info, displayTitle: d.displayTitle }).toEqual(attendu);
  });

  it('en-tête : nom et niveaux non vides, références sans ligne vide, référence seulement si donnée', () => {
    const d = definitionPdfA4(doc({ structure: structureEssai({ niveaux: ['', 'Antenne'], mentionsDroite: 'Congo\n\nXAF' }) }));
    const t = textes(d.content);
    expect(t).toContain('Club des Entrepreneurs de Poto-Poto');
    expect(t).toContain('Antenne');
    expect(t).toContain('Congo\nXAF\nDate : 15/03/2026');
    expect(textes(definitionPdfA4(doc({ reference: 'R-1' })).content)).toContain(
      'République du Congo\nDevise : FCFA (XAF)\nRéf. : R-1\nDate : 15/03/2026',
    );
  });
});

describe('tableau principal', () => {
  it.each([
    ['portrait', 6, 8.2],
    ['portrait', 5, 9],
    ['landscape', 8, 8],
    ['landscape', 7, 8.5],
  ] as const)('%s à %i colonnes : %f points', (orientation, n, taille) => {
    const t = tableauPrincipal(definitionPdfA4(documentListe(3, orientation, n)))!;
    expect(t.table.body[1]![0]!.fontSize).toBe(taille);
  });

  it.each([
    ['portrait', 'compact', 3.5, 3],
    ['portrait', 'normal', 4.5, 4.8],
    ['portrait', 'confort', 7, 7.2],
    ['landscape', 'normal', 5, 4.8],
  ] as const)('marges %s %s', (orientation, densiteTableau, h, v) => {
    const t = tableauPrincipal(definitionPdfA4({ ...documentListe(2, orientation, 3), densiteTableau }))!;
    expect([t.layout.paddingLeft!(0, t), t.layout.paddingTop!(0, t)]).toEqual([h, v]);
  });

  it('alignements, zèbre, totaux, traits et lignes trop courtes complétées', () => {
    const d = documentListe(3, 'landscape', 3);
    const t = tableauPrincipal(
      definitionPdfA4({
        ...d,
        lignes: [['a'], ['b', 'c', 'd'], ['e', 'f']],
        alignementsEntetes: [{ h: 'right', v: 'top', pad: 'confort' }],
        alignementsCellules: [[], [{ h: 'left', v: 'bottom' }]],
      }),
    )!;
    const [tete, l1, l2, l3, tot] = t.table.body;
    expect(tete![0]).toMatchObject({ bold: true, color: '#FFFFFF', fillColor: '#1D3F91', alignment: 'right', margin: [0, 0, 0, 8] });
    expect(tete![1]!.alignment).toBe('left');
    expect(l1!.map((c) => c.text)).toEqual(['a', '', '']);
    expect(l1![0]).not.toHaveProperty('fillColor');
    expect(l2![0]).toMatchObject({ alignment: 'left', margin: [0, 5, 0, 0], fillColor: '#F8FAFC' });
    expect(l2![1]!.alignment).toBe('left');
    expect(l3!.map((c) => c.text)).toEqual(['e', 'f', '']);
    expect(tot!.map((c) => [c.bold, c.fillColor])).toEqual(Array(3).fill([true, '#E4E7EC']));
    // Widths in points from the plan: the three text columns share the page.
    expect(t.table).toMatchObject({ headerRows: 1, dontBreakRows: true });
    expect((t.table.widths as number[]).every((w) => typeof w === 'number' && w > 0)).toBe(true);
    const corps = { table: t.table };
    expect([0, 1, 2, 5].map((i) => t.layout.hLineWidth!(i, corps))).toEqual([0.9, 0.9, 0.65, 0.9]);
    expect([0, 1, 2, 5].map((i) => t.layout.hLineColor!(i, corps))).toEqual(['#64748B', '#94A3B8', '#94A3B8', '#64748B']);
    expect([0, 1, 3].map((i) => t.layout.vLineWidth!(i, corps))).toEqual([0.9, 0.65, 0.9]);
  });

  it('largeurs : prises seulement avec une par colonne (« * » prend le reste) ; pas de tableau sans en-têtes', () => {
    const d = documentListe(2, 'portrait', 3);
    // 539.28 points less each cell's paddings (4.5 × 2) and the four rules.
    const reste = 539.28 - 3 * 9 - 2 * 0.9 - 2 * 0.65 - 40 - 80;
    const donnees = tableauPrincipal(definitionPdfA4({ ...d, largeursColonnes: [40, '*', 80] }))!.table.widths as number[];
    expect(donnees[0]).toBe(40);
    expect(donnees[1]).toBeCloseTo(reste, 6);
    expect(donnees[2]).toBe(80);
    expect(tableauPrincipal(definitionPdfA4({ ...d, largeursColonnes: [40, 80] }))!.table.widths).not.toContain(40);
    expect(tableauPrincipal(definitionPdfA4({ ...d, entetes: [] }))).toBeUndefined();
  });

  it('montants, dates et références entiers : colonne à leur largeur, cellule sans retour, montants liés dans un texte', () => {
    const d = doc({
      entetes: ['Réf.', 'Membre', 'Date', 'Figures', 'Versé'],
      lignes: [['OP-1', 'Awa', '02/01/2026', 'Total : 180 000 FCFA · Membres : 3', '1 250 000 FCFA']],
      ligneTotaux: ['', '', '', '', '1 250 000 FCFA'],
    });
    const t = tableauPrincipal(definitionPdfA4(d))!;
    // A column of whole values is as wide as them; the text columns take the rest.
    const [ref, membre, date, figures, verse] = t.table.widths as number[];
    expect(ref).toBeLessThan(membre!);
    expect(date).toBeLessThan(figures!);
    expect(verse).toBeGreaterThan(0);
    const [, ligne, total] = t.table.body;
    expect(ligne!.map((c) => c.noWrap ?? false)).toEqual([true, false, true, false, true]);
    expect(ligne![3]!.text).toBe('Total : 180\u00a0000\u00a0FCFA · Membres : 3');
    expect(total![4]).toMatchObject({ text: '1 250 000 FCFA', noWrap: true });
  });

  it('une valeur de 2 000 caractères garde tout le tableau : largeur de la page, valeur coupée en parties sur les pages', () => {
    const long = `E${'x'.repeat(1999)}`;
    const def = definitionPdfA4(doc({ orientation: 'portrait', entetes: ['Réf.', 'Nom', 'Versé'], lignes: [['OP-1', long, '5 FCFA']] }));
    const parties = noeuds(def.content).filter((n) => typeof n.table === 'object' && (n.table as Noeud).headerRows === 1) as unknown as {
      table: { body: Noeud[][]; widths: number[] };
    }[];
    // The table keeps the page's width: the long word is cut inside its column, never widening it.
    const largeurs = parties[0]!.table.widths;
    expect(largeurs.reduce((t, l) => t + l, 0) + 3 * 9 + 2 * 0.9 + 2 * 0.65).toBeCloseTo(539.28, 6);
    expect(parties.flatMap((p) => p.table.body.slice(1).map((l) => l[1]!.text)).join('')).toBe(long);
  });

  it.each([
    ['top', undefined, [0, 0, 0, 5]],
    ['bottom', 'compact', [0, 3, 0, 0]],
    ['top', 'confort', [0, 0, 0, 8]],
    ['middle', 'confort', [0, 4, 0, 4]],
    [undefined, 'confort', [0, 4, 0, 4]],
    ['middle', 'normal', undefined],
  ] as const)('marge verticale %s %s', (v, pad, attendu) => {
    expect(margeCelluleVerticale(v, pad)).toEqual(attendu);
  });
});

describe('boîtes libellé / valeur', () => {
  const paire = (libelle: string, options = {}) => ({ libelle, valeur: `val-${libelle}`, ...options });
  const forme = (blocs: Content[]) =>
    blocs.map((b) => {
      const n = b as unknown as Noeud;
      if (!Array.isArray(n.columns)) return 'pleine';
      return (n.columns as Noeud[]).map((c) => ('stack' in c ? textes(c)[0] : '·')).join('');
    });

  it('5 paires en portrait : 2, 2, 1 et une colonne vide ; pleine largeur en 3e place', () => {
    expect(forme(boitesLibelleValeur(['a', 'b', 'c', 'd', 'e'].map((l) => paire(l)), 'portrait'))).toEqual(['AB', 'CD', 'E·']);
    const avecPleine = ['a', 'b', 'X', 'c', 'd', 'e'].map((l) => paire(l, l === 'X' ? { pleineLargeur: true } : {}));
    expect(forme(boitesLibelleValeur(avecPleine, 'portrait'))).toEqual(['AB', 'pleine', 'CD', 'E·']);
    expect(forme(boitesLibelleValeur(['a', 'b', 'c', 'd'].map((l) => paire(l)), 'landscape'))).toEqual(['ABC', 'D··']);
  });

  it('montant : gras, bleu, à droite sur fond montant en demi-largeur, simple en pleine largeur', () => {
    const [ligne, pleine] = boitesLibelleValeur(
      [paire('m', { estMontant: true }), paire('p', { estMontant: true, pleineLargeur: true })],
      'portrait',
    );
    const valeur = (b: unknown) => noeuds(b).find((n) => n.text === 'val-m' || n.text === 'val-p')!;
    expect(valeur(ligne)).toMatchObject({ bold: true, color: '#1D3F91', alignment: 'right', fontSize: 9.5 });
    expect(noeuds(ligne).find((n) => 'fillColor' in n)!.fillColor).toBe('#EEF2FF');
    expect(valeur(pleine)).toEqual({ text: 'val-p', fontSize: 9.2, color: '#111318', alignment: 'left' });
    expect(noeuds(pleine).find((n) => 'fillColor' in n)!.fillColor).toBe('#F8FAFC');
    expect(noeuds(ligne).find((n) => n.text === 'M')).toMatchObject({ fontSize: 7.5, bold: true, color: '#475569' });
  });
});

describe('signature et images', () => {
  it('sans ville ni fonction : huit soulignés et « Le Responsable »', () => {
    const t = textes(definitionPdfA4(doc({ signable: true, structure: structureEssai({ villeSignature: '', signataireFonction: '' }) })).content);
    expect(t).toContain('Fait à ________, le 15/03/2026');
    expect(t).toContain('Le Responsable');
    expect(t).toContain('Signature et cachet');
    expect(t).toContain('M. Jean Mabiala');
  });

  it('signature demandée sans image : « Signature et cachet » ; avec image : importée', () => {
    const sans = textes(definitionPdfA4(doc({ signable: true, structure: structureEssai({ apposerSignature: true }) })).content);
    expect(sans).toContain('Signature et cachet');
    const avec = definitionPdfA4(doc({ signable: true, structure: structureEssai({ apposerSignature: true, signatureDataUrl: PNG_1PX }) }));
    expect(textes(avec.content)).toContain('Signature importée');
    expect(noeuds(avec.content).find((n) => n.image === PNG_1PX)).toMatchObject({ fit: [105, 64] });
  });

  it.each([
    ['WebP', 'data:image/webp;base64,UklGRg=='],
    ['SVG', 'data:image/svg+xml;base64,PHN2Zz4='],
    ['attribut', 'data:image/png;base64,AA" onerror="x'],
    ['paramètre', 'data:image/png;charset=x;base64,AA=='],
    ['adresse', 'https://exemple.org/logo.png'],
  ])('image %s laissée de côté', (_nom, url) => {
    const s = structureEssai({ afficherLogo: true, logoDataUrl: url, apposerCachet: true, cachetDataUrl: url });
    const def = definitionPdfA4(doc({ signable: true, structure: s }));
    expect(noeuds(def.content).filter((n) => 'image' in n)).toEqual([]);
  });

  it('logo affiché seulement avec son drapeau', () => {
    const img = (afficherLogo: boolean) =>
      noeuds(definitionPdfA4(doc({ structure: structureEssai({ afficherLogo, logoDataUrl: PNG_1PX }) })).content).filter((n) => 'image' in n);
    expect(img(false)).toEqual([]);
    expect(img(true)).toEqual([{ width: 108, image: PNG_1PX, fit: [96, 54], alignment: 'center' }]);
  });

  it('deux signataires : la mention à gauche, le bloc à droite, jamais coupés', () => {
    const def = definitionPdfA4(doc({ signable: true, mentionSignatureSecondaire: 'Le membre' }));
    const bloc = noeuds(def.content).find((n) => n.unbreakable === true)!;
    expect(textes(bloc)).toEqual(expect.arrayContaining(['Le membre', 'Signature manuscrite après lecture', 'Le Président']));
  });
});

describe('nom du fichier', () => {
  it.each([
    ['rapport', 'rapport.pdf'],
    ['rapport.pdf', 'rapport.pdf'],
    ['rapport.PDF', 'rapport.PDF.pdf'],
  ])('%s → %s', (nom, attendu) => expect(nomFichierPdf(nom)).toBe(attendu));
});

describe('bibliothèque PDF', () => {
  it('lit les deux formes du module de polices ; Roboto avec Medium en gras', () => {
    const vfs = { 'Roboto-Regular.ttf': 'AA', 'Roboto-Medium.ttf': 'AA' };
    expect(systemeFichiersPolices(vfs)).toBe(vfs);
    expect(systemeFichiersPolices({ default: vfs })).toBe(vfs);
    expect(systemeFichiersPolices({ pdfMake: { vfs } })).toBe(vfs);
    expect(systemeFichiersPolices({ default: { vfs } })).toBe(vfs);
    expect(systemeFichiersPolices(null)).toEqual({});
    expect(policesDisponibles(vfs)).toEqual({
      famille: 'Roboto',
      polices: { Roboto: { normal: 'Roboto-Regular.ttf', bold: 'Roboto-Medium.ttf', italics: 'Roboto-Regular.ttf', bolditalics: 'Roboto-Regular.ttf' } },
    });
    expect(policesDisponibles({ 'Inter-Regular.ttf': 'A', 'Inter-Bold.ttf': 'A' }).polices.Inter!.bold).toBe('Inter-Bold.ttf');
  });

  it('fait un vrai PDF, même avec des lignes plus courtes que les en-têtes', async () => {
    const base64 = await definitionEnPdfBase64(
      definitionPdfA4({ ...documentFiche(), lignes: [['seule'], []], structure: structureEssai({ afficherLogo: true, logoDataUrl: PNG_1PX }) }),
    );
    expect(atob(base64.slice(0, 12))).toMatch(/^%PDF-1\.\d/);
  });

  it('une image PNG tronquée après son en-tête rejette au lieu de rester en suspens', async () => {
    const tronque = 'data:image/png;base64,' + PNG_1PX.split(',')[1]!.slice(0, 44);
    const pdf = definitionEnPdfBase64(definitionPdfA4(doc({ structure: structureEssai({ afficherLogo: true, logoDataUrl: tronque }) })));
    expect(await issue(pdf)).toMatch(/^rejetée : Error: \S/);
  });
});
