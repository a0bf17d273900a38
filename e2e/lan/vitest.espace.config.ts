import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Tests that need a private network namespace (LAN ports, no route out): run only there, by espace.ts.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['e2e/**/*.espace.ts'],
    environment: 'node',
    testTimeout: 90_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    env: { TZ: 'Africa/Brazzaville' },
  },
});
