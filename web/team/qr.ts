// QR Code (ISO/IEC 18004, Model 2) for the team invitation link: byte mode, error-correction level L,
// versions 1 to 8, mask pattern 0. Drawn here without a library; every step is the standard's, so any
// reader decodes the symbol.

interface VersionQr {
  version: number;
  taille: number;
  codewordsDonnees: number;
  codewordsCorrectionParBloc: number;
  blocs: number;
  centresAlignement: readonly number[];
}

/** Level L, versions 1 to 8 (ISO/IEC 18004 tables 1, 9 and E.1). */
const versionsQr: readonly VersionQr[] = [
  { version: 1, taille: 21, codewordsDonnees: 19, codewordsCorrectionParBloc: 7, blocs: 1, centresAlignement: [] },
  { version: 2, taille: 25, codewordsDonnees: 34, codewordsCorrectionParBloc: 10, blocs: 1, centresAlignement: [6, 18] },
  { version: 3, taille: 29, codewordsDonnees: 55, codewordsCorrectionParBloc: 15, blocs: 1, centresAlignement: [6, 22] },
  { version: 4, taille: 33, codewordsDonnees: 80, codewordsCorrectionParBloc: 20, blocs: 1, centresAlignement: [6, 26] },
  { version: 5, taille: 37, codewordsDonnees: 108, codewordsCorrectionParBloc: 26, blocs: 1, centresAlignement: [6, 30] },
  { version: 6, taille: 41, codewordsDonnees: 136, codewordsCorrectionParBloc: 18, blocs: 2, centresAlignement: [6, 34] },
  { version: 7, taille: 45, codewordsDonnees: 156, codewordsCorrectionParBloc: 20, blocs: 2, centresAlignement: [6, 22, 38] },
  { version: 8, taille: 49, codewordsDonnees: 194, codewordsCorrectionParBloc: 24, blocs: 2, centresAlignement: [6, 24, 42] },
];

/** Bytes a version-8 symbol holds; longer texts are cut to this many bytes. */
export const octetsMaxQr = versionsQr[versionsQr.length - 1].codewordsDonnees - 2;

// GF(256) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1. The exponent table is doubled so that
// a sum of two logarithms (at most 508) indexes it without a modulo.
const POLYNOME_PRIMITIF = 0x11d;

function construireTables(): { exp: number[]; log: number[] } {
  const exp = new Array<number>(512).fill(0);
  const log = new Array<number>(256).fill(0);
  let x = 1;
  for (let i = 0; i < 255; i++) {
    exp[i] = x;
    log[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= POLYNOME_PRIMITIF;
  }
  for (let i = 255; i < 512; i++) exp[i] = exp[i - 255];
  return { exp, log };
}

const tables = construireTables();
export const tableExpGf256: readonly number[] = tables.exp;
export const tableLogGf256: readonly number[] = tables.log;

/** Format information for level L with mask pattern 0, BCH-coded and masked with 101010000010010. */
const formatQrNiveauLMasque0 = 30660;

/** Version information words (18 bits, BCH-coded), only for versions 7 and above. */
export const versionInfoQr: Readonly<Record<number, number>> = { 7: 0x07c94, 8: 0x085bc };

export function multiplierGf256(a: number, b: number): number {
  if (a === 0 || b === 0) return 0;
  return tableExpGf256[tableLogGf256[a] + tableLogGf256[b]];
}

/** Coefficients of (x − 2^0)(x − 2^1)…(x − 2^(degre−1)), leading coefficient first. */
export function polynomeGenerateur(degre: number): number[] {
  let poly = [1];
  for (let i = 0; i < degre; i++) {
    const suivant = new Array<number>(poly.length + 1).fill(0);
    const racine = tableExpGf256[i];
    for (let j = 0; j < poly.length; j++) {
      suivant[j] ^= poly[j];
      suivant[j + 1] ^= multiplierGf256(poly[j], racine);
    }
    poly = suivant;
  }
  return poly;
}

/** The error-correction codewords of one block: remainder of block·x^n divided by the generator. */
export function resteReedSolomon(bloc: readonly number[], nombreCorrection: number): number[] {
  const generateur = polynomeGenerateur(nombreCorrection);
  const reste = new Array<number>(nombreCorrection).fill(0);
  for (const octet of bloc) {
    const facteur = octet ^ reste[0];
    reste.shift();
    reste.push(0);
    for (let j = 0; j < nombreCorrection; j++) reste[j] ^= multiplierGf256(generateur[j + 1], facteur);
  }
  return reste;
}

export function choisirVersionQr(nombreOctets: number): number {
  const trouvee = versionsQr.find((v) => v.codewordsDonnees >= nombreOctets + 2);
  return trouvee ? trouvee.version : 8;
}

function versionQr(version: number): VersionQr {
  const v = versionsQr[version - 1];
  if (!v) throw new RangeError(`Version QR non prise en charge : ${version}`);
  return v;
}

/** Data codewords (header, bytes, terminator, padding) followed by Reed-Solomon, interleaved by block. */
export function coderDonneesQr(octets: Uint8Array, version: number): number[] {
  const v = versionQr(version);
  const donnees = octets.subarray(0, v.codewordsDonnees - 2);
  const capaciteBits = v.codewordsDonnees * 8;
  const bits: number[] = [];
  const ajouter = (valeur: number, longueur: number) => {
    for (let i = longueur - 1; i >= 0; i--) bits.push((valeur >>> i) & 1);
  };
  ajouter(0b0100, 4);
  ajouter(donnees.length, 8);
  for (const octet of donnees) ajouter(octet, 8);
  for (let i = 0; i < 4 && bits.length < capaciteBits; i++) bits.push(0);
  while (bits.length % 8 !== 0) bits.push(0);
  const codewords: number[] = [];
  for (let i = 0; i < bits.length; i += 8) {
    let octet = 0;
    for (let j = 0; j < 8; j++) octet = (octet << 1) | bits[i + j];
    codewords.push(octet);
  }
  for (let bourrage = 0xec; codewords.length < v.codewordsDonnees; bourrage ^= 0xec ^ 0x11) codewords.push(bourrage);

  const longueurBloc = v.codewordsDonnees / v.blocs;
  const blocs: number[][] = [];
  for (let b = 0; b < v.blocs; b++) blocs.push(codewords.slice(b * longueurBloc, (b + 1) * longueurBloc));
  const corrections = blocs.map((bloc) => resteReedSolomon(bloc, v.codewordsCorrectionParBloc));
  const resultat: number[] = [];
  for (let i = 0; i < longueurBloc; i++) for (const bloc of blocs) resultat.push(bloc[i]);
  for (let i = 0; i < v.codewordsCorrectionParBloc; i++) for (const corr of corrections) resultat.push(corr[i]);
  return resultat;
}

/** The symbol's modules (true = dark), indexed [row][column]. */
export function construireMatriceQr(octets: Uint8Array): boolean[][] {
  const v = versionQr(choisirVersionQr(octets.length));
  const n = v.taille;
  const sombre: boolean[][] = Array.from({ length: n }, () => new Array<boolean>(n).fill(false));
  const reserve: boolean[][] = Array.from({ length: n }, () => new Array<boolean>(n).fill(false));
  const fixer = (ligne: number, colonne: number, valeur: boolean) => {
    sombre[ligne][colonne] = valeur;
    reserve[ligne][colonne] = true;
  };

  // Timing patterns first; finders and their separators overwrite the ends.
  for (let i = 0; i < n; i++) {
    fixer(6, i, i % 2 === 0);
    fixer(i, 6, i % 2 === 0);
  }
  const chercheur = (ligneCentre: number, colonneCentre: number) => {
    for (let dl = -4; dl <= 4; dl++) {
      for (let dc = -4; dc <= 4; dc++) {
        const l = ligneCentre + dl;
        const c = colonneCentre + dc;
        if (l < 0 || l >= n || c < 0 || c >= n) continue;
        const distance = Math.max(Math.abs(dl), Math.abs(dc));
        fixer(l, c, distance !== 2 && distance !== 4);
      }
    }
  };
  chercheur(3, 3);
  chercheur(3, n - 4);
  chercheur(n - 4, 3);

  const centres = v.centresAlignement;
  for (let i = 0; i < centres.length; i++) {
    for (let j = 0; j < centres.length; j++) {
      const premier = 0;
      const dernier = centres.length - 1;
      const surChercheur =
        (i === premier && j === premier) || (i === premier && j === dernier) || (i === dernier && j === premier);
      if (surChercheur) continue;
      for (let dl = -2; dl <= 2; dl++) {
        for (let dc = -2; dc <= 2; dc++) {
          fixer(centres[i] + dl, centres[j] + dc, Math.max(Math.abs(dl), Math.abs(dc)) !== 1);
        }
      }
    }
  }

  // Format information, both copies (bit 0 is the least significant).
  const format = formatQrNiveauLMasque0;
  const bitFormat = (i: number) => ((format >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) fixer(i, 8, bitFormat(i));
  fixer(7, 8, bitFormat(6));
  fixer(8, 8, bitFormat(7));
  fixer(8, 7, bitFormat(8));
  for (let i = 9; i < 15; i++) fixer(8, 14 - i, bitFormat(i));
  for (let i = 0; i < 8; i++) fixer(8, n - 1 - i, bitFormat(i));
  for (let i = 8; i < 15; i++) fixer(n - 15 + i, 8, bitFormat(i));
  fixer(n - 8, 8, true);

  const infoVersion = versionInfoQr[v.version];
  if (infoVersion !== undefined) {
    for (let i = 0; i < 18; i++) {
      const bit = ((infoVersion >>> i) & 1) === 1;
      const a = Math.floor(i / 3);
      const b = n - 11 + (i % 3);
      fixer(a, b, bit);
      fixer(b, a, bit);
    }
  }

  // Zig-zag placement in two-column strips from the right, the first strip upwards, skipping the
  // vertical timing column; mask 0 is applied to every data module, the trailing zero bits included.
  const codewords = coderDonneesQr(octets, v.version);
  const totalBits = codewords.length * 8;
  let k = 0;
  for (let droite = n - 1; droite >= 1; droite -= 2) {
    if (droite === 6) droite = 5;
    const montante = ((droite + 1) & 2) === 0;
    for (let pas = 0; pas < n; pas++) {
      const ligne = montante ? n - 1 - pas : pas;
      for (let j = 0; j < 2; j++) {
        const colonne = droite - j;
        if (reserve[ligne][colonne]) continue;
        let bit = false;
        if (k < totalBits) {
          bit = ((codewords[k >>> 3] >>> (7 - (k & 7))) & 1) === 1;
          k++;
        }
        sombre[ligne][colonne] = bit !== ((ligne + colonne) % 2 === 0);
      }
    }
  }
  return sombre;
}

/** The text as a QR Code, in an SVG data URI. Beyond `octetsMaxQr` UTF-8 bytes the text is cut. */
export function genererQrSvg(texte: string, taillePx = 220): string {
  const matrice = construireMatriceQr(new TextEncoder().encode(texte));
  const cote = matrice.length + 8;
  let chemin = '';
  for (let y = 0; y < matrice.length; y++) {
    for (let x = 0; x < matrice.length; x++) {
      if (matrice[y][x]) chemin += `M${x + 4},${y + 4}h1v1h-1z`;
    }
  }
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${cote} ${cote}" width="${taillePx}" height="${taillePx}" shape-rendering="crispEdges">` +
    `<rect width="${cote}" height="${cote}" fill="#FFFFFF"/>` +
    `<path d="${chemin}" fill="#111318"/></svg>`;
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
}

/** Whether the whole text fits one symbol; when it does not, a screen shows the text alone. */
export function texteTientDansQr(texte: string): boolean {
  return new TextEncoder().encode(texte).length <= octetsMaxQr;
}
