#!/usr/bin/env bash
# The LAN client in Chromium against the real host: the owner's collaboration cycle over 5 tables of
# 2,000 records and at 20,000 records (a collaborator's change reaching the owner's database, the
# push after a pull, the host's memory), and a collaborator's log-in on a plain-http page (PBKDF2
# without Web Crypto).
# Re-executes itself in a private network namespace (ports 47820 and a private address on lo).
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${ZORVEL_BENCH_ESPACE:-}" ]; then
  exec unshare -n env ZORVEL_BENCH_ESPACE=1 "$0" "$@"
fi
ip link set lo up
ip addr add 10.47.0.1/24 dev lo
cd "$racine"
exec node_modules/.bin/vitest run --config bench/lan-client/vitest.config.ts "$@"
