// How one table cell of the printable page and of the viewer is aligned and padded. Only the known
// words pass: the values end up inside a style attribute.
import {
  estDensite,
  margesCelluleCss,
  type AlignementCellule,
  type AlignementHorizontal,
  type AlignementVertical,
  type Densite,
} from './preferences';

export interface StyleCellule {
  h: AlignementHorizontal;
  v: AlignementVertical;
  padding: string;
}

const HORIZONTAUX: readonly string[] = ['left', 'center', 'right'];
const VERTICAUX: readonly string[] = ['top', 'middle', 'bottom'];

function horizontal(...candidats: unknown[]): AlignementHorizontal {
  return (candidats.find((c) => HORIZONTAUX.includes(c as string)) as AlignementHorizontal | undefined) ?? 'left';
}

/**
 * A header or body cell: its own setting first, then the column's alignment, then "left"; "middle";
 * the padding of its own density, else the document's, else "normal".
 */
export function styleCellule(
  reglage: AlignementCellule | undefined,
  alignementColonne: unknown,
  densiteDocument: Densite | undefined,
): StyleCellule {
  const v = VERTICAUX.includes(reglage?.v as string) ? (reglage!.v as AlignementVertical) : 'middle';
  const densite = estDensite(reglage?.pad) ? reglage!.pad! : estDensite(densiteDocument) ? densiteDocument : 'normal';
  return { h: horizontal(reglage?.h, alignementColonne), v, padding: margesCelluleCss[densite] };
}

/** A totals cell: the column's alignment only. */
export function styleCelluleTotaux(alignementColonne: unknown, densiteDocument: Densite | undefined): StyleCellule {
  return styleCellule(undefined, alignementColonne, densiteDocument);
}

export function styleCelluleCss(s: StyleCellule): string {
  return `text-align:${s.h};vertical-align:${s.v};padding:${s.padding}`;
}
