import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Benchmarks: not part of `make test`; one file at a time so timings do not compete.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('..', import.meta.url)),
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    env: { TZ: 'Africa/Brazzaville' },
  },
});
