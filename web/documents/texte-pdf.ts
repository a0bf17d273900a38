// How a text sits in the PDF, worked out without the PDF library: its width in the documents' font
// (the Roboto advance widths of metriques-police.ts), its lines at a given width, the height of a
// line. The widths leave kerning out, which only draws letters closer: a text is never found
// narrower than the PDF draws it, so a page planned with them never overflows in the PDF.
import { ASCENDANT, DESCENDANT, FACE_GRASSE, FACE_NORMALE, UNITES_PAR_EM, type Face } from './metriques-police';

/** Width of each UTF-16 code unit of a face, in font units, looked up in a flat array. */
function tableFace(face: Face): Uint16Array {
  const fin = Math.max(...face.plages.map(([debut, l]) => debut + l.length));
  // A unit outside the table (and each half of a pair, as two) counts as the widest glyph.
  const table = new Uint16Array(fin + 1).fill(face.horsTable);
  for (const [debut, largeurs] of face.plages) largeurs.forEach((l, i) => (table[debut + i] = l));
  return table;
}

const NORMALE = tableFace(FACE_NORMALE);
const GRASSE = tableFace(FACE_GRASSE);

/** The height of one line of `taille` points (the library's line: ascent to descent). */
export function hauteurLigne(taille: number, interligne = 1): number {
  return ((ASCENDANT - DESCENDANT) / UNITES_PAR_EM) * taille * interligne;
}

/** The width of `texte` on one line, in points; tabs count four blanks, as the library draws them. */
export function largeurTexte(texte: string, taille: number, gras = false): number {
  const table = gras ? GRASSE : NORMALE;
  const horsTable = gras ? FACE_GRASSE.horsTable : FACE_NORMALE.horsTable;
  let unites = 0;
  for (let i = 0; i < texte.length; i++) {
    const code = texte.charCodeAt(i);
    unites += code === 0x09 ? 4 * table[0x20]! : code < table.length ? table[code]! : horsTable;
  }
  return (unites / UNITES_PAR_EM) * taille;
}

/** The longest start of `mot` that fits in `largeur` (at least one character, as the library does). */
function debutQuiTient(mot: string, largeur: number, taille: number, gras: boolean): number {
  const caracteres = [...mot];
  let bas = 1;
  let haut = caracteres.length;
  let retenu = 1;
  while (bas <= haut) {
    const milieu = (bas + haut) >> 1;
    if (largeurTexte(caracteres.slice(0, milieu).join(''), taille, gras) <= largeur) {
      retenu = milieu;
      bas = milieu + 1;
    } else {
      haut = milieu - 1;
    }
  }
  return caracteres.slice(0, retenu).join('').length;
}

/** One line of a text: its characters, and whether a line feed of the text ends it. */
export interface LigneTexte {
  texte: string;
  fin: boolean;
}

/**
 * The lines `texte` makes at `largeur` points, as the library fills them: words go on the line
 * while they fit (a blank at a line's end is not counted), a line feed ends a line, and a word wider
 * than a whole line is cut where it stops fitting. Breaks are taken at blanks only; the library also
 * breaks after hyphens and slashes, which can only make its lines fewer. `insecable` keeps the
 * text on one line.
 */
export function lignesTexte(texte: string, largeur: number, taille: number, gras = false, insecable = false): LigneTexte[] {
  const source = String(texte ?? '').replace(/\r\n?/g, '\n');
  if (insecable) return [{ texte: source.replace(/\n/g, ' '), fin: true }];
  // Most cells hold one line: when the whole text fits, there is nothing to break.
  if (!source.includes('\n') && largeurTexte(source.trimEnd(), taille, gras) <= largeur) return [{ texte: source, fin: true }];
  const lignes: LigneTexte[] = [];
  const paragraphes = source.split('\n');
  for (const paragraphe of paragraphes) {
    // Each word keeps the blanks that follow it, as the library's runs do.
    const mots = paragraphe.match(/[^ \t]*[ \t]*/g)?.filter((m) => m !== '') ?? [];
    let ligne = '';
    let largeurLigne = 0;
    const finir = (fin: boolean) => {
      lignes.push({ texte: ligne, fin });
      ligne = '';
      largeurLigne = 0;
    };
    for (let i = 0; i < mots.length; i++) {
      const mot = mots[i]!;
      const sansBlancs = largeurTexte(mot.replace(/[ \t]+$/, ''), taille, gras);
      if (ligne !== '' && largeurLigne + sansBlancs > largeur) finir(false);
      if (ligne === '' && sansBlancs > largeur && mot.trimEnd().length > 1) {
        // A word wider than the line: its start fills the line, the rest comes next.
        const n = debutQuiTient(mot, largeur, taille, gras);
        if (n < mot.length) {
          ligne = mot.slice(0, n);
          finir(false);
          mots.splice(i + 1, 0, mot.slice(n));
          continue;
        }
      }
      ligne += mot;
      largeurLigne += largeurTexte(mot, taille, gras);
    }
    if (ligne !== '' || mots.length === 0) finir(true);
    else if (lignes.length > 0) lignes[lignes.length - 1]!.fin = true;
  }
  return lignes;
}

export function couperLignes(texte: string, largeur: number, taille: number, gras = false, insecable = false): string[] {
  return lignesTexte(texte, largeur, taille, gras, insecable).map((l) => l.texte);
}

/** Lines back into a text: a line that ended a paragraph is followed by a line feed. */
export function joindreLignes(lignes: readonly LigneTexte[]): string {
  return lignes.map((l, i) => (l.fin && i < lignes.length - 1 ? `${l.texte}\n` : l.texte)).join('');
}

/**
 * The widths of `texte`'s longest line and of its longest word (words end at blanks and line feeds,
 * a non-breaking blank joins them), in one pass and without cutting the text.
 */
export function largeursExtremes(texte: string, taille: number, gras = false): { ligne: number; mot: number } {
  const table = gras ? GRASSE : NORMALE;
  const horsTable = gras ? FACE_GRASSE.horsTable : FACE_NORMALE.horsTable;
  let ligne = 0;
  let mot = 0;
  let plusLongueLigne = 0;
  let plusLongMot = 0;
  for (let i = 0; i < texte.length; i++) {
    const code = texte.charCodeAt(i);
    if (code === 0x0a) {
      plusLongueLigne = Math.max(plusLongueLigne, ligne);
      plusLongMot = Math.max(plusLongMot, mot);
      ligne = 0;
      mot = 0;
      continue;
    }
    const unites = code === 0x09 ? 4 * table[0x20]! : code < table.length ? table[code]! : horsTable;
    ligne += unites;
    if (code === 0x20 || code === 0x09) {
      plusLongMot = Math.max(plusLongMot, mot);
      mot = 0;
    } else {
      mot += unites;
    }
  }
  const echelle = taille / UNITES_PAR_EM;
  return { ligne: Math.max(plusLongueLigne, ligne) * echelle, mot: Math.max(plusLongMot, mot) * echelle };
}
