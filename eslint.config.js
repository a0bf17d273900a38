import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// The front end's folders are layers, lowest first; a file imports from its own layer or lower ones.
// Test support (web/testing/) is for tests and test pages only.
const COUCHES = [
  ['ui', 'forms', 'modules'],
  ['store'],
  ['documents', 'team', 'lan', 'updates', 'records'],
  ['shell'],
];
const dossiersAuDessus = (rang) => COUCHES.slice(rang + 1).flat();
const ESSAIS = ['**/*.test.{ts,tsx}', '**/*.e2e.ts'];
const SANS_HTML_BRUT = {
  selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']",
  message: 'Aucun HTML brut injecté : construire les éléments.',
};
const MESSAGE_COUCHES = `Import vers une couche supérieure : l'ordre est ${COUCHES.map((c) => c.join(', ')).join(' < ')}.`;
// Only shell/ has sub-folders, and none is named after a layer.
const chemins = (dossiers) => `^(\\.\\./)+(${dossiers.join('|')})(/|$)`;
const interdire = (dossiers, message) => ({ regex: chemins(dossiers), message });
// no-restricted-imports sees static imports only; a lazily loaded screen obeys the same order.
const importDynamique = (dossiers, message) => ({
  selector: `ImportExpression[source.value=/${chemins(dossiers).replaceAll('/', '\\/')}/]`,
  message,
});
// Only the store opens database transactions: what one reads, writes and journals is the store's to
// keep together, and a caller outside it would hold Dexie's tables directly.
const TRANSACTION_HORS_STORE = {
  selector: "CallExpression[callee.type='MemberExpression'][callee.property.name='transaction']",
  message: 'Les transactions de la base s’ouvrent dans web/store/ : appeler une fonction du magasin.',
};
// Shipped code may not import test support; tests may, and keep to the layers otherwise.
const MESSAGE_ESSAIS = 'Le soutien des essais (web/testing/) ne sert qu’aux essais.';
const regleCouches = (dossiers, rang, essais) => {
  const interdits = [
    ...(dossiersAuDessus(rang).length ? [[dossiersAuDessus(rang), MESSAGE_COUCHES]] : []),
    ...(essais ? [] : [[['testing'], MESSAGE_ESSAIS]]),
  ];
  return {
    files: dossiers.map((d) => `web/${d}/**/${essais ? '*.{test.ts,test.tsx,e2e.ts}' : '*.{ts,tsx}'}`),
    ignores: essais ? [] : ESSAIS,
    rules: {
      'no-restricted-imports': ['error', { patterns: interdits.map(([d, m]) => interdire(d, m)) }],
      'no-restricted-syntax': [
        'error',
        SANS_HTML_BRUT,
        ...(essais || dossiers.includes('store') ? [] : [TRANSACTION_HORS_STORE]),
        ...interdits.map(([d, m]) => importDynamique(d, m)),
      ],
    },
  };
};
const reglesCouches = [
  ...COUCHES.flatMap((dossiers, rang) => [regleCouches(dossiers, rang, false), regleCouches(dossiers, rang, true)]),
  {
    files: ['web/*.{ts,tsx}'],
    ignores: ['web/*.test.{ts,tsx}', 'web/main.tsx', 'web/test-setup.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ regex: `^\\./(${COUCHES.flat().join('|')}|testing)(/|$)`, message: 'Les fichiers à la racine de web/ sont des feuilles : ils n’importent aucun dossier.' }] },
      ],
      'no-restricted-syntax': ['error', SANS_HTML_BRUT, TRANSACTION_HORS_STORE],
    },
  },
];

export default tseslint.config(
  { ignores: ['dist/', 'build*/', 'node_modules/', 'host/', '.cache/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      'no-restricted-syntax': [
        'error',
        SANS_HTML_BRUT,
      ],
    },
  },
  ...reglesCouches,
);
