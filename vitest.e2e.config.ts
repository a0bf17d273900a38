import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Browser and desktop tests: Node drives Debian's Chromium (playwright-core) or the real window.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['e2e/**/*.e2e.ts', 'web/**/*.e2e.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A poll waits for its condition up to 30 s rather than Vitest's one second: the browsers share the
    // machine with builds and other tests, and a condition that holds ends the poll at once.
    expect: { poll: { timeout: 30_000 } },
    fileParallelism: true,
    maxWorkers: 4,
    env: { TZ: 'Africa/Brazzaville' },
  },
});
