#!/usr/bin/env bash
# Benchmark of the LAN host's collaborator routes against nginx serving the same bytes from files.
# Runs in a network namespace of its own (re-executes itself under unshare -n), so ports 47820 and
# 8089 are private. Not part of `make test`.
#
#   bench/lan.sh [harness, default build/zorvel-harness] [seconds per run, default 10] [rounds, default 3]
#
# Snapshot: 5 tables x 2,000 records. wrk with 16 connections on GET /api/wifi/info and
# GET /api/wifi/snapshot, and POST /api/wifi/mutate (latency percentiles); nginx answers the same
# bytes. Both close the connection after each reply (the host always sends "Connection: close";
# nginx is given keepalive_timeout 0), so both sides pay one TCP connection per request.
set -euo pipefail
racine="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${ZORVEL_BENCH_ESPACE:-}" ]; then
  exec unshare -n env ZORVEL_BENCH_ESPACE=1 "$0" "$@"
fi
harnais="${1:-$racine/build/zorvel-harness}"
duree="${2:-10}"
tours="${3:-3}"
ip link set lo up

dossier="$(mktemp -d)"
pids=()
nettoyer() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dossier"
}
trap nettoyer EXIT

LOCALAPPDATA="$dossier/local" "$harnais" --port 0 >"$dossier/harnais.out" 2>"$dossier/harnais.err" &
pids+=($!)
for _ in $(seq 150); do grep -q 'listening on' "$dossier/harnais.out" && break; sleep 0.1; done
url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$dossier/harnais.out" | head -n1)"

node "$racine/bench/lan/donnees.mjs" "$dossier/demarrer.json"
curl -sf -X POST -H 'Content-Type: application/json' --data-binary @"$dossier/demarrer.json" "$url/invoke" >/dev/null
hote=http://127.0.0.1:47820
jeton="$(curl -sf -X POST -H 'Content-Type: application/json' \
  --data '{"identifiant":"mesure","pin_hash_hex":"pin-mesure"}' "$hote/api/wifi/login" |
  node -e 'let t="";process.stdin.on("data",d=>t+=d).on("end",()=>console.log(JSON.parse(t).token))')"

# The same bytes for nginx.
mkdir -p "$dossier/www/api/wifi" "$dossier/nginx"
curl -sf "$hote/api/wifi/info" >"$dossier/www/api/wifi/info"
curl -sf -H "Authorization: Bearer $jeton" "$hote/api/wifi/snapshot" >"$dossier/www/api/wifi/snapshot"
curl -sf -X POST -H "Authorization: Bearer $jeton" -H 'Content-Type: application/json' \
  --data '{"type":"upsert","table":"membres_farnolt","op_uuid":"bench-0","record":{"id":"membres_farnolt-00000","nom":"x"}}' \
  "$hote/api/wifi/mutate" >"$dossier/www/api/wifi/mutate"
cat >"$dossier/nginx/nginx.conf" <<CONF
user root;
worker_processes auto;
pid $dossier/nginx/nginx.pid;
error_log $dossier/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $dossier/nginx;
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
nginx -c "$dossier/nginx/nginx.conf" -p "$dossier/nginx" -g 'daemon off;' &
pids+=($!)
sleep 0.5
nginx_url=http://127.0.0.1:8089

octets() { wc -c <"$1" | tr -d ' '; }
printf 'info: %s octets, snapshot: %s octets, %s s par mesure, 16 connexions sauf mention, %s processeurs\n' \
  "$(octets "$dossier/www/api/wifi/info")" "$(octets "$dossier/www/api/wifi/snapshot")" "$duree" "$(nproc)"

mesurer() {  # mesurer <title> <wrk arguments...>: one line, requests per second and percentiles
  local titre="$1"
  shift
  wrk -t4 -c16 -d"${duree}s" --latency "$@" | awk -v titre="$titre" '
    /Requests\/sec/ { debit = $2 }
    /^ +50%/ { p50 = $2 } /^ +90%/ { p90 = $2 } /^ +99%/ { p99 = $2 }
    /Non-2xx/ { erreurs = erreurs " non-2xx=" $5 } /Socket errors/ { erreurs = erreurs " " $0 }
    END { printf "%-52s %10s req/s  p50 %-9s p90 %-9s p99 %-9s%s\n", titre, debit, p50, p90, p99, erreurs }'
}

# While collaborators write, the owner's front end pulls the pending log every 2 s.
( while :; do
    curl -s -X POST -H 'Content-Type: application/json' --data '{"name":"tirer_mutations_wifi","args":{}}' \
      "$url/invoke" >/dev/null
    sleep 2
  done ) &
pids+=($!)

# Host and nginx alternate, so both meet the same load on the machine.
for tour in $(seq "$tours"); do
  printf '\n---- tour %s\n' "$tour"
  mesurer "hôte  GET /api/wifi/info" "$hote/api/wifi/info"
  mesurer "nginx GET /api/wifi/info" "$nginx_url/api/wifi/info"
  mesurer "hôte  GET /api/wifi/snapshot" -H "Authorization: Bearer $jeton" "$hote/api/wifi/snapshot"
  mesurer "nginx GET /api/wifi/snapshot" "$nginx_url/api/wifi/snapshot"
  for connexions in 1 16; do
    mesurer "hôte  POST /api/wifi/mutate, $connexions connexion(s)" -c"$connexions" -t1 \
      -H "Authorization: Bearer $jeton" -H 'Content-Type: application/json' \
      -s "$racine/bench/lan/mutation.lua" "$hote/api/wifi/mutate"
    mesurer "nginx POST /api/wifi/mutate, $connexions connexion(s)" -c"$connexions" -t1 \
      -s "$racine/bench/lan/mutation.lua" "$nginx_url/api/wifi/mutate"
  done
done
