// What the scripted peers of the LAN host share: starting and killing the native harness, driving
// the owner's side through POST /invoke, and raw HTTP exchanges with the host as a device on the
// local network makes them (from a chosen source address, timed). Every script runs inside a
// network namespace of its own (unshare -n), so the LAN ports it uses are never the machine's.
import { execFileSync, spawn } from 'node:child_process';
import net from 'node:net';
import assert from 'node:assert/strict';

/** Starts the harness; resolves once it listens. `env` is added to the process environment. */
export async function demarrerHarnais(harnais, env) {
  const processus = spawn(harnais, ['--port', '0'], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((accepter, refuser) => {
    let sortie = '';
    const minuterie = setTimeout(() => refuser(new Error('le harnais ne répond pas')), 15_000);
    processus.stdout.setEncoding('utf8');
    processus.stdout.on('data', (m) => {
      sortie += m;
      const ligne = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(sortie);
      if (ligne) {
        clearTimeout(minuterie);
        accepter(ligne[1]);
      }
    });
    processus.once('exit', (code, signal) => refuser(new Error(`le harnais s'est arrêté (${code ?? signal})`)));
  });
  return {
    url,
    processus,
    /** Stops it with `signal` (SIGTERM, or SIGKILL for a crash at the worst moment). */
    async arreter(signal = 'SIGTERM') {
      if (processus.exitCode !== null || processus.signalCode !== null) return;
      const fin = new Promise((r) => processus.once('exit', r));
      processus.kill(signal);
      await fin;
    },
  };
}

/** Calls an owner's command; returns its value parsed (null for none); an error rejects. */
export async function invoquer(harnais, name, args = {}) {
  const r = await fetch(`${harnais.url}/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, args }),
  });
  const reponse = await r.json();
  if (!reponse.ok) throw new Error(`${name} : ${reponse.erreur}`);
  return reponse.valeur === null ? null : JSON.parse(reponse.valeur);
}

/** The same call, settled either way: {ok, valeur|erreur}. */
export async function invoquerBrut(harnais, name, args = {}) {
  const r = await fetch(`${harnais.url}/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, args }),
  });
  return r.json();
}

/**
 * One HTTP/1.1 exchange over a fresh connection, the way the host answers it (one request, then
 * close). `corps` is sent as is (a string or a Buffer). Resolves {statut, entetes, corps, duree}
 * (duree in ms, from the connection to the last byte), or {ferme: true, duree} when the host
 * closed without a reply.
 */
export function echanger({ hote = '127.0.0.1', port = 47820, methode = 'GET', chemin, corps, jeton, source, delai = 10_000 }) {
  return new Promise((accepter, refuser) => {
    const debut = performance.now();
    const octets = corps === undefined ? Buffer.alloc(0) : Buffer.from(corps);
    const tete =
      `${methode} ${chemin} HTTP/1.1\r\nHost: ${hote}\r\nContent-Type: application/json\r\n` +
      (jeton ? `Authorization: Bearer ${jeton}\r\n` : '') +
      `Content-Length: ${octets.length}\r\nConnection: close\r\n\r\n`;
    const morceaux = [];
    const socket = net.connect({ host: hote, port, localAddress: source });
    const minuterie = setTimeout(() => {
      socket.destroy();
      refuser(new Error(`${methode} ${chemin} : pas de réponse en ${delai} ms`));
    }, delai);
    socket.on('connect', () => socket.end(Buffer.concat([Buffer.from(tete), octets])));
    socket.on('data', (m) => morceaux.push(m));
    socket.on('error', () => {});  // a reset counts as a close without reply
    socket.on('close', () => {
      clearTimeout(minuterie);
      const duree = performance.now() - debut;
      const brut = Buffer.concat(morceaux).toString('utf8');
      const fin = brut.indexOf('\r\n\r\n');
      if (fin < 0) return accepter({ ferme: true, duree });
      const lignes = brut.slice(0, fin).split('\r\n');
      accepter({ statut: Number(lignes[0].split(' ')[1]), entetes: lignes.slice(1), corps: brut.slice(fin + 4), duree });
    });
  });
}

/** `echanger` whose reply must be JSON: {statut, corps (parsed), entetes, duree}. */
export async function echangerJson(options) {
  const r = await echanger(options);
  assert.ok(!r.ferme, `${options.methode ?? 'GET'} ${options.chemin} : fermé sans réponse`);
  return { ...r, corps: JSON.parse(r.corps) };
}

/**
 * Waits until the LAN host holds at most `n` connections (the harness's test-only count): once an
 * attacker stops, its connections are released as the host sees them close, and a request from its
 * address is refused until then.
 */
export async function attendreConnexionsLiberees(harnais, n = 0, delai = 20_000) {
  const fin = performance.now() + delai;
  for (;;) {
    const { ouvertes } = await (await fetch(`${harnais.url}/essai/connexions-wifi`)).json();
    if (ouvertes <= n) return;
    if (performance.now() > fin) throw new Error(`${ouvertes} connexions encore ouvertes après ${delai} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Adds many addresses to the loopback at once (one `ip -batch`), as the attacks' sources. */
export function ajouterAdresses(adresses, masque = 32) {
  execFileSync('ip', ['-batch', '-'], { input: adresses.map((a) => `addr add ${a}/${masque} dev lo`).join('\n') });
}

/** The `i`-th address after `premiere`, counting through its last two bytes (as assaillant.mjs does). */
export function adresseSuivante(premiere, i) {
  const [x, y, z, w] = premiere.split('.').map(Number);
  const n = z * 256 + w + i;
  return `${x}.${y}.${Math.floor(n / 256)}.${n % 256}`;
}
