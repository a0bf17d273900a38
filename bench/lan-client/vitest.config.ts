import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// The LAN client's measurements bind the LAN ports: only bench/lan-client.sh runs them, inside a
// private network namespace.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/lan-client/*.mesure.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    env: { TZ: 'Africa/Brazzaville' },
  },
});
