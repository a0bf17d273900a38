// The PDF library and its fonts: two separately served chunks, fetched on the first document and
// kept for the life of the page. A failed load is forgotten, so the next document tries again.
import type { TDocumentDefinitions, TFontDictionary } from 'pdfmake/interfaces';
import { base64EnOctets, octetsEnBase64 } from '../base64';
import { estObjet } from '../valeurs';

type SystemeFichiers = Record<string, string>;

interface FluxPdf {
  on(evenement: 'data', f: (morceau: Uint8Array) => void): void;
  on(evenement: 'end', f: () => void): void;
  on(evenement: 'error', f: (e: unknown) => void): void;
  end(): void;
}

interface ModulePdfmake {
  createPdf(
    definition: TDocumentDefinitions,
    dispositions?: unknown,
    polices?: TFontDictionary,
    vfs?: SystemeFichiers,
  ): { getStream(): FluxPdf };
  addVirtualFileSystem?: (vfs: SystemeFichiers) => void;
  vfs?: SystemeFichiers;
  fonts?: TFontDictionary;
}

interface BibliothequePdf {
  pdfMake: ModulePdfmake;
  polices: TFontDictionary;
  vfs: SystemeFichiers;
  famille: string;
}

/** The font family documents use; "Roboto" until the library says otherwise. */
export let policePdf = 'Roboto';

let chargement: Promise<BibliothequePdf> | null = null;

/** A module, its default export or a member: any value with properties (a CommonJS export may be a function). */
const aDesMembres = (v: unknown): v is Record<string, unknown> => estObjet(v) || Array.isArray(v) || typeof v === 'function';

/** The fonts module's file set: the module itself (pdfmake 0.2.23), or its `pdfMake.vfs` / `vfs` member. */
export function systemeFichiersPolices(module: unknown): SystemeFichiers {
  const m = aDesMembres(module) && 'default' in module && aDesMembres(module.default) ? module.default : module;
  if (!aDesMembres(m)) return {};
  if (typeof m['Roboto-Regular.ttf'] === 'string' || typeof m['Inter-Regular.ttf'] === 'string') return m as SystemeFichiers;
  const imbrique = aDesMembres(m.pdfMake) ? m.pdfMake.vfs : undefined;
  if (aDesMembres(imbrique)) return imbrique as SystemeFichiers;
  if (aDesMembres(m.vfs)) return m.vfs as SystemeFichiers;
  return {};
}

/** Inter when the file set has it, else Roboto with Medium as bold; a missing style uses the regular file. */
export function policesDisponibles(vfs: SystemeFichiers): { famille: string; polices: TFontDictionary } {
  const present = (f: string) => Object.prototype.hasOwnProperty.call(vfs, f);
  const [famille, regulier, gras, italique, grasItalique] = present('Inter-Regular.ttf')
    ? ['Inter', 'Inter-Regular.ttf', 'Inter-Bold.ttf', 'Inter-Italic.ttf', 'Inter-BoldItalic.ttf']
    : ['Roboto', 'Roboto-Regular.ttf', 'Roboto-Medium.ttf', 'Roboto-Italic.ttf', 'Roboto-MediumItalic.ttf'];
  const ou = (f: string) => (present(f) ? f : regulier);
  return {
    famille,
    polices: { [famille]: { normal: regulier, bold: ou(gras), italics: ou(italique), bolditalics: ou(grasItalique) } },
  };
}

async function charger(): Promise<BibliothequePdf> {
  const [modulePdf, modulePolices] = await Promise.all([
    import('pdfmake/build/pdfmake'),
    import('pdfmake/build/vfs_fonts'),
  ]);
  const pdfMake = ((modulePdf as { default?: unknown }).default ?? modulePdf) as ModulePdfmake;
  if (typeof pdfMake?.createPdf !== 'function') throw new Error('Bibliothèque PDF illisible.');
  const vfs = systemeFichiersPolices(modulePolices);
  const { famille, polices } = policesDisponibles(vfs);
  if (typeof pdfMake.addVirtualFileSystem === 'function') pdfMake.addVirtualFileSystem(vfs);
  try {
    pdfMake.vfs = vfs;
    pdfMake.fonts = polices;
  } catch {
    // A frozen module namespace: the files and fonts are handed to each createPdf call anyway.
  }
  policePdf = famille;
  return { pdfMake, polices, vfs, famille };
}

export function chargerPdfmake(): Promise<BibliothequePdf> {
  chargement ??= charger().catch((e: unknown) => {
    chargement = null;
    throw e;
  });
  return chargement;
}

function enErreur(e: unknown): Error {
  return e instanceof Error ? e : new Error(String(e));
}

function concatener(morceaux: readonly Uint8Array[]): Uint8Array {
  const tout = new Uint8Array(morceaux.reduce((n, m) => n + m.length, 0));
  let position = 0;
  for (const m of morceaux) {
    tout.set(m, position);
    position += m.length;
  }
  return tout;
}

/**
 * The PDF of a definition as Base64. The document is read as a stream: pdfmake's own callback
 * readers never call back when the layout or an image fails, whereas the stream's constructor
 * throws and its "error" event fires, so a bad document rejects instead of hanging.
 */
export async function definitionEnPdfBase64(definition: TDocumentDefinitions): Promise<string> {
  const { pdfMake, polices, vfs } = await chargerPdfmake();
  return new Promise<string>((accepter, refuser) => {
    try {
      const flux = pdfMake.createPdf(definition, undefined, structuredClone(polices), vfs).getStream();
      const morceaux: Uint8Array[] = [];
      flux.on('data', (morceau) => morceaux.push(morceau));
      flux.on('end', () => accepter(octetsEnBase64(concatener(morceaux))));
      flux.on('error', (e) => refuser(enErreur(e)));
      flux.end();
    } catch (e) {
      refuser(enErreur(e));
    }
  });
}

/** The family name under which the viewer's sheet gets the PDF's own font files. */
export const FAMILLE_PDF_PAGE = 'ZorvelPdf';

let policesPage: Promise<boolean> | null = null;

/**
 * Gives the page the PDF's font files (regular, bold, italic), so that the viewer's sheet wraps its
 * texts as the PDF does: the system's fallback font is wider and would cut words the PDF keeps
 * whole. Resolves with false where the page cannot take them (no font API, or the library failed).
 */
export function installerPolicesPdfDansLaPage(): Promise<boolean> {
  policesPage ??= (async () => {
    if (typeof FontFace === 'undefined' || typeof document === 'undefined' || !document.fonts) return false;
    // The fonts' chunk only, the one the library loads too: the library itself is not needed here.
    const vfs = systemeFichiersPolices(await import('pdfmake/build/vfs_fonts'));
    const { polices, famille } = policesDisponibles(vfs);
    const fichiers = polices[famille]!;
    const faces: [string | undefined, FontFaceDescriptors][] = [
      [fichiers.normal as string, { weight: '400', style: 'normal' }],
      [fichiers.bold as string, { weight: '700', style: 'normal' }],
      [fichiers.italics as string, { weight: '400', style: 'italic' }],
      [fichiers.bolditalics as string, { weight: '700', style: 'italic' }],
    ];
    // Declared before any is loaded, so that the sheet changes its font once, not four times.
    const chargees = await Promise.all(
      faces.flatMap(([fichier, descripteurs]) => {
        const base64 = fichier ? vfs[fichier] : undefined;
        return base64 ? [new FontFace(FAMILLE_PDF_PAGE, base64EnOctets(base64), descripteurs).load()] : [];
      }),
    );
    for (const face of chargees) document.fonts.add(face);
    return chargees.length > 0;
  })().catch(() => {
    policesPage = null;
    return false;
  });
  return policesPage;
}
