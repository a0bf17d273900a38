import { defineConfig } from 'vitest/config';
import { BaseSequencer, type TestSpecification } from 'vitest/node';
import { relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const racine = fileURLToPath(new URL('.', import.meta.url));

// The files that take longest (minutes on two cores), longest first. With no record of earlier
// runs (a clean checkout), Vitest starts the largest files first, and these small files that play a
// long scenario in a network namespace started last and made the run's tail: started first, they
// run beside the others. A file missing from the list only starts in Vitest's own order.
const LONGS = [
  'e2e/accessibilite.e2e.ts',
  'e2e/clavier.e2e.ts',
  'e2e/hote-wifi/telephones.e2e.ts',
  'e2e/premiere-heure-application.e2e.ts',
  'e2e/fiche-module.e2e.ts',
  'e2e/ecran-module.e2e.ts',
  'e2e/hote-wifi/copies-lentes.e2e.ts',
  'e2e/acces-proprietaire.e2e.ts',
  'e2e/lan-identite.e2e.ts',
  'e2e/racine.e2e.ts',
  'e2e/fenetre.e2e.ts',
  'e2e/visualiseur.e2e.ts',
  'e2e/sauvegarde-clavier.e2e.ts',
  'e2e/documents-module.e2e.ts',
  'e2e/lan-volumes.e2e.ts',
  'e2e/lan-concurrence.e2e.ts',
];

class LesPlusLongsDAbord extends BaseSequencer {
  override async sort(fichiers: TestSpecification[]): Promise<TestSpecification[]> {
    const rang = (f: TestSpecification) => {
      const i = LONGS.indexOf(relative(racine, f.moduleId));
      return i < 0 ? LONGS.length : i;
    };
    // Stable: the others keep Vitest's order.
    return (await super.sort(fichiers)).sort((a, b) => rang(a) - rang(b));
  }
}

// Browser and desktop tests: Node drives Debian's Chromium (playwright-core) or the real window.
export default defineConfig({
  test: {
    root: racine,
    include: ['e2e/**/*.e2e.ts', 'web/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A poll waits for its condition up to 30 s rather than Vitest's one second: the browsers share the
    // machine with builds and other tests, and a condition that holds ends the poll at once.
    expect: { poll: { timeout: 30_000 } },
    fileParallelism: true,
    maxWorkers: 4,
    sequence: { sequencer: LesPlusLongsDAbord },
    env: { TZ: 'Africa/Brazzaville' },
  },
});
