// Serves the built front end (dist/) on 127.0.0.1 and prints its address.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const racine = fileURLToPath(new URL('../dist/', import.meta.url));
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.ico': 'image/vnd.microsoft.icon',
};

const serveur = createServer(async (req, res) => {
  let chemin = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
  const cible = normalize(join(racine, chemin));
  if (!cible.startsWith(racine.replace(/[\\/]$/, '') + sep) && cible + sep !== racine) {
    res.writeHead(404).end();
    return;
  }
  chemin = extname(cible) ? cible : join(racine, 'index.html');
  try {
    const corps = await readFile(chemin);
    res.writeHead(200, { 'Content-Type': types[extname(chemin)] ?? 'application/octet-stream' }).end(corps);
  } catch {
    const page = await readFile(join(racine, 'index.html'));
    res.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
  }
});

const port = Number(process.env.PORT ?? 5180);
serveur.listen(port, '127.0.0.1', () => {
  const { port: p } = serveur.address();
  console.log(`ZORVEL Farnolt Pro : http://127.0.0.1:${p}/`);
});
