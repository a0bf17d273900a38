// A Vite development server rooted at the repository, for test pages that mount one component or
// call one module in a real browser without building dist/. A page at e2e/pages/x.html is served
// at `${url}/e2e/pages/x.html` and may import from /web/... directly.
import { createServer, type ViteDevServer } from 'vite';
import { fileURLToPath } from 'node:url';
import { moduleSha256Wasm, reglagesEditeur } from '../../vite.config';

export interface ServeurDev {
  url: string;
  fermer(): Promise<void>;
}

/**
 * `hote`: the address to listen on. `reglagesEditeur`: a JSON file standing in for
 * config/editeur.json (the build's test switch). `proxy`: path prefix → origin, so that a test page
 * can reach a server of another port as its own origin (a collaborator's page and the LAN host's routes).
 */
export async function demarrerViteDev(
  options: { hote?: string; reglagesEditeur?: string; proxy?: Record<string, string> } = {},
): Promise<ServeurDev> {
  const serveur: ViteDevServer = await createServer({
    configFile: false,
    root: fileURLToPath(new URL('../..', import.meta.url)),
    logLevel: 'error',
    esbuild: { jsx: 'automatic' },
    server: {
      host: options.hote ?? '127.0.0.1',
      port: 0,
      strictPort: false,
      hmr: false,
      allowedHosts: true,
      proxy: options.proxy,
    },
    optimizeDeps: {
      noDiscovery: true,
      include: [
        'react', 'react-dom', 'react-dom/client', 'react/jsx-runtime', 'react/jsx-dev-runtime', 'dexie', 'tweetnacl',
        // The PDF library's two files, loaded by dynamic import: pre-bundled like the rest.
        'pdfmake/build/pdfmake', 'pdfmake/build/vfs_fonts',
      ],
    },
    plugins: [reglagesEditeur(options.reglagesEditeur), moduleSha256Wasm()],
  });
  await serveur.listen();
  const adresse = serveur.httpServer?.address();
  if (!adresse || typeof adresse === 'string') throw new Error('serveur Vite sans adresse');
  return { url: `http://${options.hote ?? '127.0.0.1'}:${adresse.port}`, fermer: () => serveur.close() };
}
