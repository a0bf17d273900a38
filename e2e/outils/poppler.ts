// Reading saved PDFs back with poppler's command-line tools.
import { spawnSync } from 'node:child_process';

function poppler(programme: string, args: string[]): string {
  const r = spawnSync(programme, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${programme} ${args.join(' ')} : ${r.stderr}`);
  return r.stdout;
}

/** The PDF's text with every run of blanks and line ends made one space. */
export const textePdfSurUneLigne = (chemin: string): string => poppler('pdftotext', [chemin, '-']).replace(/\s+/g, ' ');

/** What `pdfinfo` says of the file (page size, count, producer). */
export const infoPdf = (chemin: string): string => poppler('pdfinfo', [chemin]);

/** `pdfinfo`'s page size of an A4 page in landscape. */
export const A4_PAYSAGE = /Page size:\s+841\.89 x 595\.28 pts \(A4\)/;
