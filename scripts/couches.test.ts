// @vitest-environment node
// The layer rule of eslint.config.js, checked on import lines placed in files of each folder, and the
// rule that keeps database transactions in the store.
import { readFileSync } from 'node:fs';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const eslint = new ESLint();
const TRANSACTION = "export const f = (d: { transaction(m: string, f: () => void): void }) => d.transaction('rw', () => {});";
const messages = async (fichier: string, texte: string) =>
  (await eslint.lintText(texte, { filePath: fichier }))[0].messages.map((m) => m.ruleId);

describe('ordre des couches du front-end', () => {
  it.each([
    // [file, import line, refused]
    ['web/store/x.ts', "import { a } from '../shell/navigation';", true],
    ['web/store/x.ts', "import { a } from '../documents/fichiers';", true],
    ['web/store/x.ts', "export const f = () => import('../lan/pilote-collaborateur');", true],
    ['web/store/x.ts', "import { a } from '../modules/catalogue';", false],
    ['web/ui/x.ts', "import { a } from '../store';", true],
    ['web/forms/x.ts', "import { a } from '../ui/icones';", false],
    ['web/modules/x.ts', "import { a } from '../records/cellules';", true],
    ['web/records/x.ts', "import { a } from '../documents/pdf';", false],
    ['web/records/x.ts', "import { a } from '../shell/retour';", true],
    ['web/team/x.tsx', "import { a } from '../lan/types';", false],
    ['web/shell/cadre/x.tsx', "import { a } from '../../records/EcranModule';", false],
    ['web/shell/x.ts', "import { a } from '../testing/essais-racine';", true],
    ['web/shell/x.test.ts', "import { a } from '../testing/essais-racine';", false],
    ['web/store/x.test.ts', "import { a } from '../shell/navigation';", true],
    ['web/pont.ts', "import { a } from './store';", true],
    ['web/pont.ts', "import { a } from './identite';", false],
    // A database transaction opened outside the store.
    ['web/team/x.ts', TRANSACTION, true],
    ['web/pont.ts', TRANSACTION, true],
    ['web/store/x.ts', TRANSACTION, false],
    ['web/team/x.test.ts', TRANSACTION, false],
  ])('%s : %s', async (fichier, ligne, refuse) => {
    const regles = await messages(fichier, `${ligne}\nexport const b = 1;\n`);
    const refusees = regles.filter((r) => r === 'no-restricted-imports' || r === 'no-restricted-syntax');
    expect(refusees.length > 0).toBe(refuse);
  });

  it("refuse la fixture d'import montant que make lint garde", async () => {
    const texte = readFileSync('scripts/lint/import-montant.ts', 'utf8');
    expect(await messages('web/store/import-montant.ts', texte)).toContain('no-restricted-imports');
  });
});
