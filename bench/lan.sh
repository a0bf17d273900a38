#!/usr/bin/env bash
# Benchmark of the LAN host's collaborator routes against nginx serving the same bytes from files.
# Runs in a network namespace of its own (re-executes itself under unshare -n), so ports 47820 and
# 8089 are private. Not part of `make test`.
#
#   bench/lan.sh [harness, default build/zorvel-harness] [seconds per run, default 10] [rounds, default 3]
#   LIGNES="2000 20000" bench/lan.sh     records per table, one whole measure for each (default both)
#   HARNAIS_AVANT=<harness> bench/lan.sh  another build (say, the previous commit's) measured in the
#                                         same rounds on port 47830, so a change is judged side by side:
#                                         it gets its own owner and the same writes, so both serve
#                                         reads of data that changes as the collaborators write
#
# For each size: 5 tables of that many records. wrk with 16 connections on GET /api/wifi/info and
# GET /api/wifi/snapshot, and POST /api/wifi/mutate with 1 and 16 connections (latency
# percentiles); nginx answers the same bytes. Both close the connection after each reply (the host
# always sends "Connection: close"; nginx is given keepalive_timeout 0), so both sides pay one TCP
# connection per request. The owner's side is stood in for by bench/lan/proprietaire.mjs, which
# pulls, confirms and pushes the tables the changes named as the owner's cycle does. Only 2xx
# replies count in a rate; any other status, or a request that times out, fails the run (its
# latencies would not be those of served requests). The harness's memory is printed after each
# measure; then 30 whole pushes of the owner's snapshot (bench/lan/publications.mjs; 5 at 20,000
# records per table) and the memory 10 s after them; then the sizes of the state files.
#
# Targets (the run fails when one is missed), each against nginx measured in the same run: info at
# least half nginx's request rate, snapshot at least nginx's; mutate with 16 connections p99 under
# 25 ms at 2,000 records per table, and at 20,000 within 1.5 times that. The harness's memory: its
# peak under 200 MiB over the whole run at 2,000 records per table and under 500 MiB at 20,000, and
# under 100 MiB (resident) 10 s after the 30 whole pushes at 2,000.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${ZORVEL_BENCH_ESPACE:-}" ]; then
  exec unshare -n env ZORVEL_BENCH_ESPACE=1 "$0" "$@"
fi
harnais="${1:-$racine/build/zorvel-harness}"
duree="${2:-10}"
tours="${3:-3}"
lignes_mesurees="${LIGNES:-2000 20000}"
harnais_avant="${HARNAIS_AVANT:-}"
ip link set lo up

dossier="$(mktemp -d)"
pids=()
nettoyer() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dossier"
}
trap nettoyer EXIT

hote=http://127.0.0.1:47820
hote_avant=http://127.0.0.1:47830
nginx_url=http://127.0.0.1:8089
octets() { wc -c <"$1" | tr -d ' '; }

statuts_inattendus=0
mesurer() {  # mesurer <title> <wrk arguments...>: one line, 2xx replies per second and percentiles
  local titre="$1"
  shift
  wrk -t4 -c16 -d"${duree}s" --timeout 10s --latency "$@" >"$dossier/wrk.out"
  awk -v titre="$titre" '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    function secondes(v) { if (v ~ /ms$/) return v / 1000; if (v ~ /m$/) return v * 60; return v + 0 }
    / requests in / { total = $1; duree = secondes($4) }
    /^ +50%/ { p50 = $2 } /^ +90%/ { p90 = $2 } /^ +99%/ { p99 = $2 }
    /Non-2xx/ { autres = $5; erreurs = erreurs " AUTRES STATUTS=" $5 }
    /Socket errors/ { erreurs = erreurs " " $0; if ($0 ~ /timeout [1-9]/) delais = 1 }
    END { debit = duree > 0 ? (total - autres) / duree : 0
          printf "%-52s %10.2f req/s (2xx)  p50 %-9s p90 %-9s p99 %-9s%s\n", titre, debit, p50, p90, p99, erreurs
          printf "%s\t%s\t%s\n", titre, debit, ms(p99) > "/dev/stderr"
          exit (autres > 0 || delais) ? 3 : 0 }' "$dossier/wrk.out" 2>>"$dossier/chiffres.tsv" || {
    printf 'STATUT INATTENDU : %s (voir ci-dessus)\n' "$titre"
    statuts_inattendus=$((statuts_inattendus + 1))
  }
  if [ -n "${pid_harnais:-}" ] && [[ "$titre" == *hôte* ]]; then
    printf '%-52s %s\n' "  mémoire du harnais" "$(memoire "$pid_harnais")"
  fi
}

memoire() {  # memoire <pid>: resident memory now and at its peak
  awk '/^VmRSS/ { rss = $2 } /^VmHWM/ { pic = $2 } END { printf "RSS %.0f Mio (pic %.0f Mio)", rss / 1024, pic / 1024 }' "/proc/$1/status"
}

# The median over the rounds of one measure: mediane <title> <column: 2 = req/s, 3 = p99 ms>.
mediane() {
  awk -F'\t' -v titre="$1" -v col="$2" '$1 == titre { print $col }' "$dossier/chiffres.tsv" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echecs=0
objectif() {  # objectif <description> <awk condition on a and b> <a> <b>
  if awk -v a="$3" -v b="$4" "BEGIN { exit !($2) }"; then
    printf 'objectif atteint : %s\n' "$1"
  else
    printf 'OBJECTIF MANQUÉ : %s\n' "$1"
    echecs=$((echecs + 1))
  fi
}

cat >"$dossier/nginx.conf" <<CONF
user root;
worker_processes auto;
pid $dossier/nginx.pid;
error_log $dossier/nginx-erreurs.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $dossier;
  keepalive_timeout 0;
  default_type "application/json; charset=utf-8";
  server {
    listen 127.0.0.1:8089;
    root $dossier/www;
    # The static module refuses POST with 405; this answers the mutate reply's bytes instead.
    location = /api/wifi/mutate { error_page 405 =200 \$uri; }
  }
}
CONF
mkdir -p "$dossier/www/api/wifi"
nginx -c "$dossier/nginx.conf" -p "$dossier" -g 'daemon off;' &
pids+=($!)

for lignes in $lignes_mesurees; do
  local_="$dossier/local-$lignes"
  LOCALAPPDATA="$local_" "$harnais" --port 0 >"$dossier/harnais.out" 2>"$dossier/harnais.err" &
  pid_harnais=$!
  pids+=("$pid_harnais")
  for _ in $(seq 150); do grep -q 'listening on' "$dossier/harnais.out" && break; sleep 0.1; done
  url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$dossier/harnais.out" | head -n1)"

  node "$racine/bench/lan/donnees.mjs" "$dossier/demarrer.json" "$lignes"
  curl -sf -X POST -H 'Content-Type: application/json' --data-binary @"$dossier/demarrer.json" "$url/invoke" >/dev/null
  jeton="$(curl -sf -X POST -H 'Content-Type: application/json' \
    --data '{"identifiant":"mesure","pin_hash_hex":"pin-mesure"}' "$hote/api/wifi/login" |
    node -e 'let t="";process.stdin.on("data",d=>t+=d).on("end",()=>console.log(JSON.parse(t).token))')"

  if [ -n "$harnais_avant" ]; then
    LOCALAPPDATA="$dossier/avant-$lignes" "$harnais_avant" --port 0 >"$dossier/avant.out" 2>"$dossier/avant.err" &
    pid_avant=$!
    pids+=("$pid_avant")
    for _ in $(seq 150); do grep -q 'listening on' "$dossier/avant.out" && break; sleep 0.1; done
    url_avant="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$dossier/avant.out" | head -n1)"
    sed 's/"port":47820/"port":47830/' "$dossier/demarrer.json" >"$dossier/demarrer-avant.json"
    curl -sf -X POST -H 'Content-Type: application/json' --data-binary @"$dossier/demarrer-avant.json" "$url_avant/invoke" >/dev/null
    jeton_avant="$(curl -sf -X POST -H 'Content-Type: application/json' \
      --data '{"identifiant":"mesure","pin_hash_hex":"pin-mesure"}' "$hote_avant/api/wifi/login" |
      node -e 'let t="";process.stdin.on("data",d=>t+=d).on("end",()=>console.log(JSON.parse(t).token))')"
  fi

  # The same bytes for nginx.
  curl -sf "$hote/api/wifi/info" >"$dossier/www/api/wifi/info"
  curl -sf -H "Authorization: Bearer $jeton" "$hote/api/wifi/snapshot" >"$dossier/www/api/wifi/snapshot"
  curl -sf -X POST -H "Authorization: Bearer $jeton" -H 'Content-Type: application/json' \
    --data '{"type":"upsert","table":"membres_farnolt","op_uuid":"bench-0","record":{"id":"membres_farnolt-00000","nom":"x"}}' \
    "$hote/api/wifi/mutate" >"$dossier/www/api/wifi/mutate"

  printf '\n==== %s fiches par table : info %s octets, snapshot %s octets, %s s par mesure, %s processeurs, charge %s\n' \
    "$lignes" "$(octets "$dossier/www/api/wifi/info")" "$(octets "$dossier/www/api/wifi/snapshot")" "$duree" \
    "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"

  # While collaborators write, the owner's side pulls, confirms and pushes as its cycle does.
  node "$racine/bench/lan/proprietaire.mjs" "$url" "$dossier/demarrer.json" >"$dossier/proprietaire.out" &
  pid_tirage=$!
  pids+=("$pid_tirage")
  if [ -n "$harnais_avant" ]; then
    node "$racine/bench/lan/proprietaire.mjs" "$url_avant" "$dossier/demarrer-avant.json" >"$dossier/proprietaire-avant.out" &
    pid_tirage_avant=$!
    pids+=("$pid_tirage_avant")
  fi

  export ZORVEL_BENCH_LIGNES="$lignes"  # read by mutation.lua
  # Host and nginx alternate, so both meet the same load on the machine.
  for tour in $(seq "$tours"); do
    printf -- '---- tour %s\n' "$tour"
    mesurer "$lignes hôte  GET /api/wifi/info" "$hote/api/wifi/info"
    mesurer "$lignes nginx GET /api/wifi/info" "$nginx_url/api/wifi/info"
    mesurer "$lignes hôte  GET /api/wifi/snapshot" -H "Authorization: Bearer $jeton" "$hote/api/wifi/snapshot"
    mesurer "$lignes nginx GET /api/wifi/snapshot" "$nginx_url/api/wifi/snapshot"
    if [ -n "$harnais_avant" ]; then
      mesurer "$lignes avant GET /api/wifi/info" "$hote_avant/api/wifi/info"
      mesurer "$lignes avant GET /api/wifi/snapshot" -H "Authorization: Bearer $jeton_avant" "$hote_avant/api/wifi/snapshot"
    fi
    for connexions in 1 16; do
      mesurer "$lignes hôte  POST /api/wifi/mutate, $connexions connexion(s)" -c"$connexions" -t1 \
        -H "Authorization: Bearer $jeton" -H 'Content-Type: application/json' \
        -s "$racine/bench/lan/mutation.lua" "$hote/api/wifi/mutate"
      mesurer "$lignes nginx POST /api/wifi/mutate, $connexions connexion(s)" -c"$connexions" -t1 \
        -s "$racine/bench/lan/mutation.lua" "$nginx_url/api/wifi/mutate"
      if [ -n "$harnais_avant" ]; then
        mesurer "$lignes avant POST /api/wifi/mutate, $connexions connexion(s)" -c"$connexions" -t1 \
          -H "Authorization: Bearer $jeton_avant" -H 'Content-Type: application/json' \
          -s "$racine/bench/lan/mutation.lua" "$hote_avant/api/wifi/mutate"
      fi
    done
  done

  if [ -n "$harnais_avant" ]; then
    kill "$pid_tirage_avant" 2>/dev/null || true
    wait "$pid_tirage_avant" 2>/dev/null || true
  fi
  kill "$pid_tirage" 2>/dev/null || true
  if ! wait "$pid_tirage"; then
    printf 'STATUT INATTENDU : le propriétaire de mesure a échoué\n'
    statuts_inattendus=$((statuts_inattendus + 1))
  fi
  printf 'propriétaire de mesure : %s\n' "$(cat "$dossier/proprietaire.out")"
  printf 'mémoire du harnais : %s\n' "$(memoire "$pid_harnais")"
  # Thirty at 2,000 records per table; at 20,000 (40 MB each) five show the same.
  entieres=30
  [ "$lignes" -le 2000 ] || entieres=5
  if node "$racine/bench/lan/publications.mjs" "$url" "$dossier/demarrer.json" "$pid_harnais" "$entieres" >"$dossier/publications.out"; then
    printf '%s publications entières : %s\n' "$entieres" "$(cat "$dossier/publications.out")"
    node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")); console.log(`${process.argv[2]}\t${r.dix_secondes}\t${r.pic}`)' \
      "$dossier/publications.out" "$lignes" >>"$dossier/memoire.tsv"
  else
    printf 'STATUT INATTENDU : les publications entières ont échoué\n'
    statuts_inattendus=$((statuts_inattendus + 1))
  fi
  printf 'fichiers d état :\n'
  find "$local_" -type f -printf '  %s octets  %P\n'
  kill "$pid_harnais" ${pid_avant:-} 2>/dev/null || true
  wait "$pid_harnais" ${pid_avant:-} 2>/dev/null || true
  pid_avant=
done

printf '\n==== objectifs (médianes de %s tours)\n' "$tours"
for lignes in $lignes_mesurees; do
  hote_info="$(mediane "$lignes hôte  GET /api/wifi/info" 2)"
  nginx_info="$(mediane "$lignes nginx GET /api/wifi/info" 2)"
  hote_snap="$(mediane "$lignes hôte  GET /api/wifi/snapshot" 2)"
  nginx_snap="$(mediane "$lignes nginx GET /api/wifi/snapshot" 2)"
  p99="$(mediane "$lignes hôte  POST /api/wifi/mutate, 16 connexion(s)" 3)"
  rapport() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  printf '%s fiches : info %s req/s contre %s pour nginx (rapport %s), snapshot %s contre %s (rapport %s), mutate 16 connexions p99 %s ms\n' \
    "$lignes" "$hote_info" "$nginx_info" "$(rapport "$hote_info" "$nginx_info")" \
    "$hote_snap" "$nginx_snap" "$(rapport "$hote_snap" "$nginx_snap")" "$p99"
  objectif "$lignes fiches : info ≥ 0,5 × nginx" 'a >= 0.5 * b' "$hote_info" "$nginx_info"
  objectif "$lignes fiches : snapshot ≥ nginx" 'a >= b' "$hote_snap" "$nginx_snap"
  if [ -n "$harnais_avant" ]; then
    avant_info="$(mediane "$lignes avant GET /api/wifi/info" 2)"
    avant_snap="$(mediane "$lignes avant GET /api/wifi/snapshot" 2)"
    avant_p99="$(mediane "$lignes avant POST /api/wifi/mutate, 16 connexion(s)" 3)"
    printf '%s fiches, construction d avant : info %s req/s (rapport à nginx %s), snapshot %s (rapport %s), mutate 16 connexions p99 %s ms\n' \
      "$lignes" "$avant_info" "$(rapport "$avant_info" "$nginx_info")" "$avant_snap" "$(rapport "$avant_snap" "$nginx_snap")" "$avant_p99"
  fi
done
for lignes in $lignes_mesurees; do
  dix="$(awk -F'\t' -v l="$lignes" '$1 == l { print $2 }' "$dossier/memoire.tsv" 2>/dev/null)"
  pic="$(awk -F'\t' -v l="$lignes" '$1 == l { print $3 }' "$dossier/memoire.tsv" 2>/dev/null)"
  [ -n "$pic" ] || continue
  if [ "$lignes" -le 2000 ]; then
    objectif "$lignes fiches : mémoire du harnais 10 s après 30 publications entières < 100 Mio ($dix Mio)" 'a < 100' "$dix" 0
    objectif "$lignes fiches : pic de mémoire du harnais < 200 Mio ($pic Mio)" 'a < 200' "$pic" 0
  else
    objectif "$lignes fiches : pic de mémoire du harnais < 500 Mio ($pic Mio)" 'a < 500' "$pic" 0
  fi
done
p99_petit="$(mediane "2000 hôte  POST /api/wifi/mutate, 16 connexion(s)" 3)"
p99_grand="$(mediane "20000 hôte  POST /api/wifi/mutate, 16 connexion(s)" 3)"
if [ -n "$p99_petit" ]; then objectif "mutate p99 < 25 ms à 2 000 fiches" 'a < 25' "$p99_petit" 0; fi
if [ -n "$p99_petit" ] && [ -n "$p99_grand" ]; then
  objectif "mutate p99 à 20 000 fiches ≤ 1,5 × celui à 2 000" 'a <= 1.5 * b' "$p99_grand" "$p99_petit"
fi
if [ "$statuts_inattendus" -gt 0 ]; then
  printf 'ÉCHEC : %s mesure(s) avec des statuts inattendus\n' "$statuts_inattendus"
  echecs=$((echecs + 1))
fi
[ "$echecs" -eq 0 ]
