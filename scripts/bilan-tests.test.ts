// @vitest-environment node
// The closing line of scripts/test-all, read from outputs the runners really gave.
import { describe, expect, it } from 'vitest';
import { lireCtest, lireVitest } from './bilan-tests.mjs';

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

const resultat = (status: string, fullName: string) => ({ status, fullName });
const vitest = (fichiers: { status: string; assertionResults: ReturnType<typeof resultat>[] }[]) => {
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
});
