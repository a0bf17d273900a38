import { defineConfig, type Plugin } from 'vitest/config';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import editeur from './config/editeur.json';

const racine = fileURLToPath(new URL('./web', import.meta.url));
const fichierReglages = fileURLToPath(new URL('./config/editeur.json', import.meta.url));

/** Tests only: the maker's settings read from another file, which must have exactly the same keys. */
function lireReglagesDEssai(chemin: string): typeof editeur {
  const valeurs: unknown = JSON.parse(readFileSync(chemin, 'utf8'));
  const attendues = Object.keys(editeur).sort().join(',');
  if (typeof valeurs !== 'object' || valeurs === null || Object.keys(valeurs).sort().join(',') !== attendues) {
    throw new Error(`ZORVEL_REGLAGES_EDITEUR : ${chemin} doit avoir les clés de config/editeur.json (${attendues})`);
  }
  return valeurs as typeof editeur;
}

/**
 * Fills the maker's host into index.html (the page's security policy names it). For tests only, when
 * `cheminEssai` (ZORVEL_REGLAGES_EDITEUR) names a JSON file, its values stand in for
 * config/editeur.json everywhere: in the bundle and in the policy. A release build sets none.
 */
export function reglagesEditeur(cheminEssai = process.env.ZORVEL_REGLAGES_EDITEUR): Plugin {
  const essai = cheminEssai ? lireReglagesDEssai(cheminEssai) : null;
  const valeurs = essai ?? editeur;
  return {
    name: 'zorvel-reglages-editeur',
    load: (id) => (essai && id.split('?')[0] === fichierReglages ? JSON.stringify(essai) : null),
    transformIndexHtml: (html) => html.replaceAll('%HOTE_EDITEUR%', valeurs.hoteEditeur),
  };
}

/**
 * `virtual:sha256-wasm`: the SHA-256 WebAssembly module of hash-wasm, as the package ships it
 * (base64 text inside its ES module), with the short hash the package gives it. The page's PBKDF2
 * drives that module's own functions (web/store/pbkdf2-wasm.ts): the package's JavaScript calls it
 * several times per iteration with copies, which makes its PBKDF2 slower than plain JavaScript. The
 * build fails when the package no longer holds the module in that form.
 */
export function moduleSha256Wasm(): Plugin {
  const ID = 'virtual:sha256-wasm';
  return {
    name: 'zorvel-sha256-wasm',
    resolveId: (id) => (id === ID ? `\0${ID}` : null),
    load: (id) => {
      if (id !== `\0${ID}`) return null;
      const chemin = fileURLToPath(new URL('./node_modules/hash-wasm/dist/index.esm.js', import.meta.url));
      const trouve = /var name\$(\w+) = "sha256";\s*var data\$\1 = "([A-Za-z0-9+/=]+)";\s*var hash\$\1 = "([0-9a-f]+)";/.exec(
        readFileSync(chemin, 'utf8'),
      );
      if (!trouve) throw new Error(`${chemin} : module SHA-256 de hash-wasm introuvable`);
      return `export const base64 = ${JSON.stringify(trouve[2])};\nexport const empreinte = ${JSON.stringify(trouve[3])};\n`;
    },
  };
}

export default defineConfig({
  root: racine,
  base: './',
  plugins: [reglagesEditeur(), moduleSha256Wasm()],
  esbuild: { jsx: 'automatic' },
  resolve: {
    // The package's import entry wraps its ES5 UMD build; the ES module build is the same library
    // for modern engines, smaller and tree-shakable. Every import of "dexie" resolves here, so the
    // page holds one copy.
    alias: [{ find: /^dexie$/, replacement: fileURLToPath(new URL('./node_modules/dexie/dist/modern/dexie.mjs', import.meta.url)) }],
  },
  // Workers start as modules ({ type: 'module' }): their code may load its libraries on first use.
  // Their own plugins: the hashing worker reaches hash-wasm's SHA-256 module too.
  worker: { format: 'es', plugins: () => [moduleSha256Wasm()] },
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
    // two-core machine they must not fail on time alone, in a test or in a hook that prepares one.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
