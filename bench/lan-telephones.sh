#!/usr/bin/env bash
# Benchmark of honest phones reading the owner's data at 20,000 records a table (a copy of about
# 41 MB) at their link's pace, while two colleagues write every 1 to 3 s and the owner pulls,
# confirms and pushes every 2 s (e2e/hote-wifi/telephones.mjs at the devices' real pace, each case
# in a network namespace of its own): 6 phones at 500 kB/s coming in one by one; 8 phones, six at
# 600 kB/s and two at 300 kB/s; one phone at 500 kB/s against 5 readers of a reader's session at
# 850 kB/s that start over when they finish, then against 5 at 360 kB/s that start over every 5 s;
# two phones at 500 kB/s whose users save every 20 s against 6 addresses each holding a trickling
# reply. Prints, for each phone, the time to its first whole copy after coming in, the longest it
# went without one and its reads cut (with how far each got), and how much the host grew (resident
# memory and memory files). Fails when a phone's read is cut or a phone goes two of its read-times
# without a whole copy. Not part of `make test`, which plays the same cases with faster devices.
#
#   bench/lan-telephones.sh [harness, default build/zorvel-harness] [whole copies each phone reads, default 3]
set -uo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
harnais="${1:-$racine/build/zorvel-harness}"
copies="${2:-3}"
scenario="$racine/e2e/hote-wifi/telephones.mjs"
echecs=0
for cas in file melange session reprises gouttes; do
  debut=$SECONDS
  if sortie="$(unshare -n node "$scenario" "$harnais" "$cas" 20000 1 "$copies" mesure 2>&1)"; then
    printf 'objectif atteint (%d s, charge %s) : ' "$((SECONDS - debut))" "$(cut -d' ' -f1-3 /proc/loadavg)"
  else
    printf 'OBJECTIF MANQUÉ (%d s, charge %s) : ' "$((SECONDS - debut))" "$(cut -d' ' -f1-3 /proc/loadavg)"
    echecs=$((echecs + 1))
  fi
  # The figures, then the verdict: the case's step, or the first check it failed.
  printf '%s\n' "$sortie" | grep -v -E '^ok |^ +at |^\s*$|^(  generatedMessage|  code|  actual|  expected|  operator|\})'
  printf '%s\n' "$sortie" | grep -m1 -E '^ok ' || true
done
[ "$echecs" -eq 0 ]
