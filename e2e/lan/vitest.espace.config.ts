import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Tests that need a private network namespace (LAN ports, no route out): run only there, by espace.ts.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['e2e/**/*.espace.ts'],
    environment: 'node',
    testTimeout: 90_000,
    // A deadline, not a wait: opening the owner's station (harness, a cold Vite server, two browsers)
    // takes more than a minute on two busy cores.
    hookTimeout: 120_000,
    fileParallelism: false,
    env: { TZ: 'Africa/Brazzaville' },
  },
});
