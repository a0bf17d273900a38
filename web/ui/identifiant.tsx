// An identifier shown in a table ("membres_farnolt:3f2a1b4c-…"): one long run without blanks, which
// a table would keep whole and so grow wider than its box. It may break after its separators, never
// elsewhere: each piece stays whole.
import { Fragment } from 'react';

/** The identifier cut after each ":", "_", "-", "/" or ".", the separators kept with their piece. */
export function morceauxIdentifiant(texte: string): string[] {
  return texte.match(/[^:_\-/.]*[:_\-/.]?/g)?.filter((m) => m !== '') ?? [];
}

/** `texte` with a line-break opportunity (`wbr`) after each separator. */
export function IdentifiantCoupable({ texte }: { texte: string }) {
  // One element: inside a grid cell (the stacked phone table) the pieces stay one item.
  return (
    <span>
      {morceauxIdentifiant(texte).map((m, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          {m}
        </Fragment>
      ))}
    </span>
  );
}
