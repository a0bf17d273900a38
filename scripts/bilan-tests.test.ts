// @vitest-environment node
// The closing line of scripts/test-all, read from outputs the runners really gave.
import { describe, expect, it } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fusionnerInterieurs, lireCtest, lireInterieurs, lireVitest } from './bilan-tests.mjs';

const CTEST = `Test project /tmp/b
1/5 Test #1: ok ...............................   Passed    0.05 sec
2/5 Test #2: ko ...............................***Failed    0.04 sec
ko: 3 tests failed out of 9
3/5 Test #3: desactive ........................***Not Run (Disabled)   0.00 sec
4/5 Test #4: saute ............................***Skipped   0.06 sec
Unable to find executable: /nonexistent/prog
5/5 Test #5: absent ...........................***Not Run   0.00 sec

50% tests passed, 2 tests failed out of 4

Total Test time (real) =   0.20 sec

The following tests did not run:
\t  3 - desactive (Disabled)
\t  4 - saute (Skipped)

The following tests FAILED:
\t  2 - ko (Failed)
\t  5 - absent (Not Run)
Errors while running CTest
`;

const resultat = (status: string, fullName: string) => ({ status, fullName, title: fullName });
const vitest = (fichiers: { status: string; name?: string; assertionResults: ReturnType<typeof resultat>[] }[]) => {
  const tous = fichiers.flatMap((f) => f.assertionResults);
  const nombre = (s: string) => tous.filter((t) => t.status === s).length;
  return JSON.stringify({
    numPassedTests: nombre('passed'),
    numFailedTests: nombre('failed'),
    numFailedTestSuites: fichiers.filter((f) => f.status === 'failed').length,
    testResults: fichiers,
  });
};

describe('bilan des tests', () => {
  it('ctest : un test désactivé ou sauté est compté sauté, jamais réussi; un programme absent échoue', () => {
    expect(lireCtest(CTEST)).toEqual({ passes: 1, echecs: 2, sautes: ['desactive (Disabled)', 'saute (Skipped)'] });
    expect(lireCtest('100% tests passed, 0 tests failed out of 2\n')).toEqual({ passes: 2, echecs: 0, sautes: [] });
    expect(() => lireCtest('Errors while running CTest\n')).toThrow();
  });

  it('Vitest : sauté par condition, groupe sauté et à faire sont nommés; un échec compte une fois', () => {
    const rapport = vitest([
      {
        status: 'failed',
        assertionResults: [
          resultat('passed', 'passe'),
          resultat('skipped', 'sauté par condition'),
          resultat('skipped', 'groupe sauté un'),
          resultat('todo', 'à faire'),
          resultat('failed', 'échoue'),
        ],
      },
    ]);
    expect(lireVitest(rapport)).toEqual({ passes: 1, echecs: 1, sautes: ['sauté par condition', 'groupe sauté un', 'à faire'] });
  });

  it('Vitest : un fichier qui ne se charge pas est un échec', () => {
    const rapport = vitest([
      { status: 'failed', assertionResults: [] },
      { status: 'passed', assertionResults: [resultat('passed', 'a')] },
    ]);
    expect(lireVitest(rapport)).toEqual({ passes: 1, echecs: 1, sautes: [] });
  });

  it('les tests lancés à l’intérieur d’un test (espace réseau, scénario) comptent chacun, et les sautés y sont nommés', () => {
    const rapport = vitest([
      { status: 'passed', name: '/r/e2e/lan-a.e2e.ts', assertionResults: [resultat('passed', 'espace a')] },
      { status: 'failed', name: '/r/e2e/hote-wifi/b.e2e.ts', assertionResults: [resultat('failed', 'scénario b')] },
      { status: 'failed', name: '/r/e2e/lan-c.e2e.ts', assertionResults: [resultat('failed', 'espace c')] },
      { status: 'passed', name: '/r/e2e/d.e2e.ts', assertionResults: [resultat('passed', 'ordinaire')] },
    ]);
    expect(
      fusionnerInterieurs(rapport, [
        { fichier: '/r/e2e/lan-a.e2e.ts', test: 'espace a', bilan: { passes: 7, echecs: 0, sautes: ['sans Chromium'] } },
        // Four steps passed, two never reached.
        { fichier: '/r/e2e/hote-wifi/b.e2e.ts', test: 'scénario b', bilan: { passes: 4, echecs: 2, sautes: [] } },
        // Killed past its time: no report of its own, the one failure stays.
        { fichier: '/r/e2e/lan-c.e2e.ts', test: 'espace c', bilan: null },
      ]),
    ).toEqual({ passes: 12, echecs: 3, sautes: ['espace a › sans Chromium'] });
  });

  it('un test qui échoue alors que son intérieur dit tout réussi compte un échec', () => {
    const rapport = vitest([{ status: 'failed', name: '/r/x.e2e.ts', assertionResults: [resultat('failed', 'x')] }]);
    expect(fusionnerInterieurs(rapport, [{ fichier: '/r/x.e2e.ts', test: 'x', bilan: { passes: 3, echecs: 0, sautes: [] } }])).toEqual({
      passes: 3,
      echecs: 1,
      sautes: [],
    });
  });

  it('les rapports intérieurs d’un dossier : bilans écrits, rapports de Vitest lus, rapport absent', () => {
    const dossier = mkdtempSync(join(tmpdir(), 'bilan-'));
    try {
      writeFileSync(join(dossier, 'a.bilan.json'), JSON.stringify({ fichier: 'f', test: 't', bilan: { passes: 2, echecs: 0, sautes: [] } }));
      const interne = join(dossier, 'interne.json');
      writeFileSync(interne, vitest([{ status: 'passed', assertionResults: [resultat('passed', 'u'), resultat('skipped', 'v')] }]));
      writeFileSync(join(dossier, 'b.bilan.json'), JSON.stringify({ fichier: 'g', test: 'w', rapport: interne }));
      writeFileSync(join(dossier, 'c.bilan.json'), JSON.stringify({ fichier: 'h', test: 'z', rapport: join(dossier, 'absent.json') }));
      expect(lireInterieurs(dossier).sort((x, y) => x.test.localeCompare(y.test))).toEqual([
        { fichier: 'f', test: 't', bilan: { passes: 2, echecs: 0, sautes: [] } },
        { fichier: 'g', test: 'w', rapport: interne, bilan: { passes: 1, echecs: 0, sautes: ['v'] } },
        { fichier: 'h', test: 'z', rapport: join(dossier, 'absent.json'), bilan: null },
      ]);
      expect(lireInterieurs(join(dossier, 'nulle-part'))).toEqual([]);
    } finally {
      rmSync(dossier, { recursive: true, force: true });
    }
  });
});
