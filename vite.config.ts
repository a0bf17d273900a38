import { defineConfig, type Plugin } from 'vitest/config';
import { fileURLToPath } from 'node:url';
import editeur from './config/editeur.json';

const racine = fileURLToPath(new URL('./web', import.meta.url));

/** Fills the maker's host into index.html (the page's security policy names it). */
function reglagesEditeurDansPage(): Plugin {
  return {
    name: 'zorvel-reglages-editeur',
    transformIndexHtml: (html) => html.replaceAll('%HOTE_EDITEUR%', editeur.hoteEditeur),
  };
}

export default defineConfig({
  root: racine,
  base: './',
  plugins: [reglagesEditeurDansPage()],
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    // The PDF library and its fonts are one large chunk, loaded on first use.
    chunkSizeWarningLimit: 4096,
    assetsInlineLimit: 0,
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['web/**/*.test.{ts,tsx}', 'config/**/*.test.ts', 'scripts/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: ['web/test-setup.ts'],
    env: { TZ: 'Africa/Brazzaville' },
    // Hashing without Web Crypto, PDF making and QR reading take seconds each; on a loaded or
    // two-core machine they must not fail on time alone.
    testTimeout: 60_000,
  },
});
