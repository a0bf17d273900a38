#!/usr/bin/env bash
# Runs inside a network namespace of its own (unshare -n), so the LAN ports it binds and probes are
# never the machine's. Starts the harness, drives the LAN host through its commands and prints, for
# each step, "=== <step>" followed by the raw exchange (curl -si) for serveur-http.e2e.ts to check.
set -u
harnais="$1"
ip link set lo up

dossier="$(mktemp -d)"
export LOCALAPPDATA="$dossier"
"$harnais" --port 0 >"$dossier/sortie" 2>"$dossier/erreurs" &
pid_harnais=$!
pids_ports=()
nettoyer() {
  kill "$pid_harnais" "${pids_ports[@]}" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dossier"
}
trap nettoyer EXIT

for _ in $(seq 150); do
  grep -q 'listening on' "$dossier/sortie" && break
  sleep 0.1
done
url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$dossier/sortie" | head -n1)"
[ -n "$url" ] || { echo "=== harnais-absent"; cat "$dossier/erreurs"; exit 1; }

etape() { printf '\n=== %s\n' "$1"; }
invoquer() { curl -s -X POST -H 'Content-Type: application/json' --data "$1" "$url/invoke"; }
hote='http://127.0.0.1:47820'

etape demarrer;     invoquer '{"name":"demarrer_serveur_wifi","args":{"port":0,"snapshotJson":"{}"}}'
etape page;         curl -si "$hote/rejoindre-equipe?invite=123456"
etape index;        curl -si "$hote/index.html"
etape head;         curl -si -I "$hote/"
etape options;      curl -si -X OPTIONS "$hote/api/wifi/login"
etape delete;       curl -si -X DELETE "$hote/api/wifi/mutate"
etape remontee;     curl -si --path-as-is "$hote/../x"
etape remontee-encodee; curl -si --path-as-is "$hote/assets/..%2Fx.js"

etape arreter;      invoquer '{"name":"arreter_serveur_wifi","args":{}}'
# The loop frees the port at its next pass (tens of milliseconds): a port still open a second after
# the stop is a fault, however loaded the machine; the refusal is printed as soon as it comes.
for _ in $(seq 20); do
  curl -s -o /dev/null "$hote/"
  code=$?
  [ "$code" -eq 7 ] && break
  sleep 0.05
done
etape refus;        printf "curl=%s" "$code"
etape etat;         invoquer '{"name":"etat_serveur_wifi","args":{}}'

# Ports 47820 to 47829 taken by other programs: the host takes a port the system chooses.
python3 -c 'import socket, sys, time
prises = []
for p in range(47820, 47830):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # past connections linger in TIME_WAIT
    s.bind(("0.0.0.0", p)); s.listen(); prises.append(s)
open(sys.argv[1], "w").close()
time.sleep(60)' "$dossier/ports-pris" &
pids_ports+=($!)
for _ in $(seq 100); do [ -e "$dossier/ports-pris" ] && break; sleep 0.05; done
etape ports-pris;   invoquer '{"name":"demarrer_serveur_wifi","args":{"port":0,"snapshotJson":"{}"}}'
port="$(invoquer '{"name":"etat_serveur_wifi","args":{}}' | grep -o '\\"port\\":[0-9]*' | grep -o '[0-9]*$')"
etape port-systeme; curl -si "http://127.0.0.1:$port/"
