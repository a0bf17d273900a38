#!/usr/bin/env bash
# The LAN host under hostile or heavy use (bench/lan/croissance.mjs): targets under attack first (an
# honest collaborator's p99 within 3 times the quiet one, memory after an attack within 1.5 times
# before; the run fails when one is missed), then figures without target. In a network namespace of
# its own so that ports 47820 and 47821 are private. Not part of `make test`.
#
#   bench/lan-croissance.sh [harness, default build/zorvel-harness]
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exec unshare -n node "$racine/bench/lan/croissance.mjs" "${1:-$racine/build/zorvel-harness}"
