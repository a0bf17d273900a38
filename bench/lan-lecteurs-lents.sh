#!/usr/bin/env bash
# Benchmark of what slow readers make the LAN host hold: readers that acknowledge only a trickle,
# each opened after a change of the owner's data (so each holds its own copy), while an honest phone
# reads its copy at its own pace (e2e/hote-wifi/copies-lentes.mjs, each run in a network namespace of
# its own). Prints how much the host grew at its most (resident memory and memory files), and fails
# when it passes 256 MiB or when the phone does not get its whole copy. Not part of `make test`.
#
#   bench/lan-lecteurs-lents.sh [harness, default build/zorvel-harness]
#
# Cases: 64 readers from 4 addresses at 2,000 records a table, the phone at 300 kB/s; 16 readers
# from one address at 20,000 records a table, the phone at 1 MB/s; 64 readers from 4 addresses at
# 12,200 records a table (a 25 MB copy), the phone at 400 kB/s; 512 readers on every place of the
# host, the phone reading, writing and reading again; an operator writing for 30 s at 20,000 records
# a table, each write followed by a trickling read from 16 addresses in turn.
set -uo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
harnais="${1:-$racine/build/zorvel-harness}"
scenario="$racine/e2e/hote-wifi/copies-lentes.mjs"
echecs=0
jouer() {  # jouer <arguments of the scenario...>
  local debut=$SECONDS
  if sortie="$(unshare -n node "$scenario" "$harnais" "$@" 2>&1)"; then
    printf 'objectif atteint (%d s, charge %s) : %s\n' "$((SECONDS - debut))" "$(cut -d' ' -f1-3 /proc/loadavg)" "${sortie#ok }"
  else
    printf 'OBJECTIF MANQUÉ : %s\n%s\n' "$*" "$(printf '%s\n' "$sortie" | grep -m3 -E 'Error|Mio|octets')"
    echecs=$((echecs + 1))
  fi
}
jouer copies 2000 4 16 300000
jouer copies 20000 1 16 1000000
jouer copies 12200 4 16 400000
jouer places
jouer operateur 20000 30
[ "$echecs" -eq 0 ]
