#!/usr/bin/env bash
# Figures of the LAN host under hostile or heavy use (bench/lan/croissance.mjs), in a network
# namespace of its own so that ports 47820 and 47821 are private. Not part of `make test`.
#
#   bench/lan-croissance.sh [harness, default build/zorvel-harness]
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
exec unshare -n node "$racine/bench/lan/croissance.mjs" "${1:-$racine/build/zorvel-harness}"
