// A production build of test pages, outside the repository (no linter or packer ever reads it), for
// benchmarks that must time the shipped code rather than a development server's.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { moduleSha256Wasm } from '../vite.config';

const RACINE = fileURLToPath(new URL('..', import.meta.url));

/** Builds the pages (entry name → HTML path from the repository root); the folder it built into. */
export async function construirePagesEssai(pages: Record<string, string>, prefixe: string): Promise<string> {
  const sortie = mkdtempSync(join(tmpdir(), prefixe));
  await build({
    configFile: false,
    root: RACINE,
    base: './',
    logLevel: 'warn',
    esbuild: { jsx: 'automatic' },
    plugins: [moduleSha256Wasm()],
    build: {
      outDir: sortie,
      emptyOutDir: true,
      chunkSizeWarningLimit: 4096,
      rollupOptions: { input: Object.fromEntries(Object.entries(pages).map(([nom, chemin]) => [nom, join(RACINE, chemin)])) },
    },
  });
  return sortie;
}
