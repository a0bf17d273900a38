// Serves dist/ (or another built folder) on 127.0.0.1, any free port, for pages that need no native command.
import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import type { AddressInfo } from 'node:net';
import { fileURLToPath } from 'node:url';

export const DOSSIER_DIST = fileURLToPath(new URL('../../dist/', import.meta.url));

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/vnd.microsoft.icon',
};

export interface ServeurStatique {
  url: string;
  fermer(): Promise<void>;
}

/** `pagesSupplementaires` maps a path to an HTML text served in place of a file (test pages). */
export async function servirDist(
  pagesSupplementaires: Record<string, string> = {},
  dossier: string = DOSSIER_DIST,
): Promise<ServeurStatique> {
  const racine = dossier.replace(/[\\/]$/, '');
  const serveur: Server = createServer(async (req, res) => {
    const chemin = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    if (pagesSupplementaires[chemin] !== undefined) {
      res.writeHead(200, { 'Content-Type': TYPES['.html'] }).end(pagesSupplementaires[chemin]);
      return;
    }
    const cible = normalize(join(racine, chemin === '/' ? 'index.html' : chemin));
    if (cible !== racine && !cible.startsWith(racine + sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const corps = await readFile(cible);
      res.writeHead(200, { 'Content-Type': TYPES[extname(cible)] ?? 'application/octet-stream' }).end(corps);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
  const { port } = serveur.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    fermer: () => new Promise((ok) => serveur.close(() => ok())),
  };
}
