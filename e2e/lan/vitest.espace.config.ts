import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Tests that bind the LAN ports: run only inside a private network namespace, by espace.ts.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['e2e/lan/**/*.espace.ts'],
    environment: 'node',
    testTimeout: 90_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    env: { TZ: 'Africa/Brazzaville' },
  },
});
