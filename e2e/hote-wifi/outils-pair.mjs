// What the scripted peers of the LAN host share: starting and killing the native harness, driving
// the owner's side through POST /invoke, and raw HTTP exchanges with the host as a device on the
// local network makes them (from a chosen source address, timed). Every script runs inside a
// network namespace of its own (unshare -n), so the LAN ports it uses are never the machine's.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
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

/**
 * Plays a scenario: starts the harness on a data folder of its own, runs `travail(harnais)`, checks
 * the host held, stops and cleans; ends the process with status 0, or 1 after printing the error
 * (readers still open would otherwise keep it alive).
 */
export function jouerAvecHarnais(chemin, nom, travail) {
  (async () => {
    const dossier = mkdtempSync(join(tmpdir(), `zorvel-${nom}-`));
    const harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
    try {
      await travail(harnais);
      assert.equal(harnais.processus.exitCode, null, "l'hôte a tenu");
    } finally {
      await harnais.arreter();
      rmSync(dossier, { recursive: true, force: true });
    }
  })().then(() => process.exit(0), (e) => {
    console.error(e);
    process.exit(1);
  });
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

/** The request head of a GET from a device, with its session when it has one. */
const teteGet = (hote, chemin, jeton) =>
  `GET ${chemin} HTTP/1.1\r\nHost: ${hote}\r\n` + (jeton ? `Authorization: Bearer ${jeton}\r\n` : '') + '\r\n';

/**
 * GET `chemin` from `source`, read at `rythme.debit` bytes a second at most (the socket paused
 * whenever it is ahead; the rate may change meanwhile; 0: nothing is read until it does). Resolves
 * {entetes, corps (Buffer), duree, reinitialise} once the host closes (`reinitialise`: by a reset).
 */
export function lireAuRythme({ hote, port = 47820, source, chemin, jeton, rythme, delai = 50_000 }) {
  return new Promise((accepter, refuser) => {
    const debut = performance.now();
    const morceaux = [];
    let recus = 0;
    let reinitialise = false;
    const s = net.connect({ host: hote, port, localAddress: source });
    const minuterie = setTimeout(() => { s.destroy(); refuser(new Error(`${source} : pas de fin en ${delai} ms`)); }, delai);
    s.on('connect', () => s.write(teteGet(hote, chemin, jeton)));
    const reprendre = () => {
      if (rythme.debit > 0) s.resume();
      else setTimeout(reprendre, 20);
    };
    s.pause();
    reprendre();
    s.on('data', (m) => {
      morceaux.push(m);
      recus += m.length;
      const avance = (recus / rythme.debit) * 1000 - (performance.now() - debut);
      if (avance > 0 && !s.isPaused()) {
        s.pause();
        setTimeout(reprendre, avance);
      }
    });
    s.on('error', (e) => { reinitialise ||= e.code === 'ECONNRESET'; });
    s.on('close', () => {
      clearTimeout(minuterie);
      const brut = Buffer.concat(morceaux);
      const fin = brut.indexOf('\r\n\r\n');
      accepter({ entetes: brut.subarray(0, fin).toString('latin1'), corps: brut.subarray(fin + 4), duree: performance.now() - debut, reinitialise });
    });
  });
}

/**
 * A device's link at `debit` bytes a second, shared by every read made through it (lireSurLien): a
 * read alone takes all of it, two at once half each. Behind after a stall (a busy process), it
 * catches up at most RATTRAPAGE_LIEN ms of bytes at once, as a link's buffers would.
 */
export function lienAuRythme(debit) {
  let libre = 0;
  return {
    debit,
    /** `octets` taken now: how long the link is busy with what it has taken (ms, 0 when free). */
    prendre(octets) {
      const maintenant = performance.now();
      libre = Math.max(libre, maintenant - RATTRAPAGE_LIEN) + (octets / debit) * 1000;
      return Math.max(0, libre - maintenant);
    },
  };
}
const RATTRAPAGE_LIEN = 250;

/**
 * GET `chemin` from `source` through `lien` (lienAuRythme): the socket is paused whenever the link
 * is busy. `garder` false keeps the head and counts the body's bytes without keeping them.
 * Returns {fin, arreter, avancement}: `fin` resolves {entetes, corps (Buffer, empty when not kept),
 * recus (the body's bytes), duree, reinitialise} once the connection ends; `arreter()` hangs up;
 * `avancement()` tells {debut, recus, annonce} so far (annonce NaN before the head).
 */
export function lireSurLien({ hote, port = 47820, source, chemin, jeton, lien, garder = true }) {
  const debut = performance.now();
  let tete = Buffer.alloc(0);
  let entetes = null;
  // The body goes straight into one buffer of its announced size: a copy of tens of megabytes is
  // neither gathered from its pieces again nor held twice.
  let corps = Buffer.alloc(0);
  let recus = 0;
  let reinitialise = false;
  const s = net.connect({ host: hote, port, localAddress: source });
  s.on('connect', () => s.write(teteGet(hote, chemin, jeton)));
  s.on('data', (m) => {
    if (entetes === null) {
      tete = Buffer.concat([tete, m]);
      const fin = tete.indexOf('\r\n\r\n');
      if (fin < 0) return;
      entetes = tete.subarray(0, fin).toString('latin1');
      if (garder) corps = Buffer.allocUnsafeSlow(longueurAnnoncee(entetes) || 0);
      m = tete.subarray(fin + 4);
      tete = null;
    }
    if (garder && recus + m.length > corps.length) corps = Buffer.concat([corps.subarray(0, recus), m]);
    else if (garder) m.copy(corps, recus);
    recus += m.length;
    const occupe = lien.prendre(m.length);
    if (occupe > 0 && !s.isPaused()) {
      s.pause();
      setTimeout(() => s.resume(), occupe);
    }
  });
  s.on('error', (e) => { reinitialise ||= e.code === 'ECONNRESET'; });
  const fin = new Promise((accepter) => s.on('close', () => accepter({
    entetes: entetes ?? '', corps: corps.subarray(0, recus), recus, duree: performance.now() - debut, reinitialise,
  })));
  const avancement = () => ({ debut, recus, annonce: entetes === null ? NaN : longueurAnnoncee(entetes) });
  return { fin, arreter: () => s.destroy(), avancement };
}

/** The Content-Length of a reply's head. */
export const longueurAnnoncee = (entetes) => Number(/\r\nContent-Length: (\d+)\r\n/.exec(`${entetes}\r\n`)?.[1]);

/**
 * A reader that acknowledges only a trickle: GET `chemin`, then `octets` bytes taken every
 * `intervalle` ms. Its socket reads nothing else, so with the small receive buffers of the
 * scenario's namespace the host's socket sees a few bytes acknowledged now and then, enough to count
 * as reading. `debut` resolves once the reply has started (rejects when the host closes first);
 * `fin` resolves {recus, reinitialise} when the connection ends, and `termine` tells whether it
 * has; `arreter()` hangs up.
 */
export function lecteurGoutte({ hote, port = 47820, source, chemin, jeton, octets = 16, intervalle = 1000 }) {
  const s = net.connect({ host: hote, port, localAddress: source });
  let recus = 0;
  let reinitialise = false;
  s.on('connect', () => s.write(teteGet(hote, chemin, jeton)));
  const debut = new Promise((accepter, refuser) => {
    s.once('readable', accepter);
    s.once('close', () => refuser(new Error(`${source} : fermé avant la réponse`)));
  });
  debut.catch(() => {});
  const prendre = setInterval(() => {
    const m = s.read(octets);
    if (m) recus += m.length;
  }, intervalle);
  s.on('error', (e) => { reinitialise ||= e.code === 'ECONNRESET'; });
  let termine = false;
  const fin = new Promise((accepter) => s.on('close', () => {
    clearInterval(prendre);
    termine = true;
    accepter({ recus, reinitialise });
  }));
  return { debut, fin, arreter: () => s.destroy(), get termine() { return termine; } };
}

/**
 * What the host holds in memory: its resident bytes plus those of its memory files (the page's
 * files, and any copy of the owner's data a build would write there), each file counted once, read
 * from the process's status and open files.
 */
export function memoireHote(pid) {
  const rss = Number(/^VmRSS:\s+(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
  const tailles = new Map();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      if (!readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('/memfd:')) continue;
      const s = statSync(`/proc/${pid}/fd/${fd}`);
      tailles.set(s.ino, s.size);
    } catch {
      // closed meanwhile
    }
  }
  let total = rss;
  for (const t of tailles.values()) total += t;
  return total;
}

/**
 * How much more than at its call the host holds at its most while `travail(noter)` runs (memoireHote,
 * looked at every 20 ms and whenever `noter()` is called).
 */
export async function croissanceMemoire(pid, travail) {
  const base = memoireHote(pid);
  let pic = base;
  const noter = () => { pic = Math.max(pic, memoireHote(pid)); };
  const minuterie = setInterval(noter, 20);
  try {
    await travail(noter);
  } finally {
    clearInterval(minuterie);
  }
  noter();
  return pic - base;
}

/**
 * The TCP connections on `port` in this namespace (ss), one {etat, envoiQ, pair} each: its state,
 * the bytes its peer has not acknowledged yet, and the peer's address. The host's side by default;
 * `cote` 'dport' lists the devices' side (`pair` is then the host).
 */
export function socketsHote(port = 47820, cote = 'sport') {
  return execFileSync('ss', ['-Htan', `( ${cote} = :${port} )`], { encoding: 'utf8' })
    .trim().split('\n').filter((l) => l !== '')
    .map((l) => l.trim().split(/\s+/))
    .filter(([etat]) => etat !== 'LISTEN')
    .map(([etat, , envoiQ, locale, pair]) => ({
      etat, envoiQ: Number(envoiQ), locale: locale.slice(0, locale.lastIndexOf(':')), pair: pair.slice(0, pair.lastIndexOf(':')),
    }));
}
