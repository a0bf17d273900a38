// @vitest-environment node
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { ASCENDANT, DESCENDANT, FACE_GRASSE, FACE_NORMALE, UNITES_PAR_EM, type Face } from './metriques-police';
import { systemeFichiersPolices } from './chargeurPdf';
import { couperLignes, largeursExtremes, largeurTexte } from './texte-pdf';

interface Police {
  unitsPerEm: number;
  ascent: number;
  descent: number;
  glyphForCodePoint(code: number): { advanceWidth: number };
  layout(texte: string): { positions: { xAdvance: number }[] };
}
// The PDF library's own font reader: the widths it will draw with.
const fontkit = createRequire(import.meta.url)('@foliojs-fork/fontkit') as { create(octets: Buffer): Police };

async function police(fichier: string): Promise<Police> {
  const vfs = systemeFichiersPolices(await import('pdfmake/build/vfs_fonts'));
  return fontkit.create(Buffer.from(vfs[fichier]!, 'base64'));
}

describe('largeurs de la police des PDF', () => {
  it.each([
    ['Roboto-Regular.ttf', FACE_NORMALE],
    ['Roboto-Medium.ttf', FACE_GRASSE],
  ] as [string, Face][])('%s : la table est celle du fichier (scripts/metriques-police.mjs à relancer sinon)', async (fichier, face) => {
    const p = await police(fichier);
    expect([p.unitsPerEm, p.ascent, p.descent]).toEqual([UNITES_PAR_EM, ASCENDANT, DESCENDANT]);
    for (const [debut, largeurs] of face.plages) {
      expect(largeurs.map((_, i) => p.glyphForCodePoint(debut + i).advanceWidth)).toEqual(largeurs);
    }
  });

  it('une largeur n’est jamais sous celle que la bibliothèque dessine, crénage compris', async () => {
    const p = await police('Roboto-Regular.ttf');
    for (const texte of ['AVAWATa', 'Remboursement avance solidaire', 'VLN-2026-0001', "mot12 d'entraide", 'Té 1 250 000 FCFA']) {
      const dessinee = (p.layout(texte).positions.reduce((s, x) => s + x.xAdvance, 0) / UNITES_PAR_EM) * 10;
      expect(largeurTexte(texte, 10)).toBeGreaterThanOrEqual(dessinee);
    }
  });
});

describe('lignes', () => {
  it.each<[string, string, number, string[]]>([
    ['les mots vont sur la ligne tant qu’ils tiennent', 'aaa bbb ccc', largeurTexte('aaa bbb', 10), ['aaa bbb ', 'ccc']],
    ['un blanc en fin de ligne ne compte pas', 'aaa bbb', largeurTexte('aaa bbb', 10), ['aaa bbb']],
    ['un mot plus long que la ligne se coupe dedans', 'NNNNNNNNNN', largeurTexte('NNNN', 10), ['NNNN', 'NNNN', 'NN']],
    ['un saut de ligne termine la ligne', 'a\nb', 500, ['a', 'b']],
    ['un blanc insécable lie deux mots', 'aaa 1\u00a0000', largeurTexte('1\u00a0000', 10) + 1, ['aaa ', '1\u00a0000']],
  ])('%s', (_nom, texte, largeur, attendu) => {
    expect(couperLignes(texte, largeur, 10)).toEqual(attendu);
  });

  it('plus longue ligne et plus long mot en un passage', () => {
    const e = largeursExtremes('un mot\nremboursement', 10);
    expect(e.ligne).toBeCloseTo(largeurTexte('remboursement', 10), 9);
    expect(e.mot).toBeCloseTo(largeurTexte('remboursement', 10), 9);
  });
});
