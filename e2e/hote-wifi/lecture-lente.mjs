// A phone on a slow link reads a large club's copy from the LAN host, through the native harness:
// it gets every byte, however long the host's socket buffer stays full; a device that stops reading
// is let go. Run inside a network namespace of its own (unshare -n); the host is reached on private
// addresses added to its loopback. Prints "ok <step>" for each step passed; the first failed check
// ends it with status 1.
//
//   unshare -n node e2e/hote-wifi/lecture-lente.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import assert from 'node:assert/strict';
import { demarrerHarnais, echangerJson, invoquer } from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const TELEPHONE = '10.47.0.2';  // reads steadily, slowly
const MUET = '10.47.0.3';       // stops reading once the reply has started
const TABLE = 'membres_farnolt';
const FICHES = 2200;  // about 2.4 MB
/// The most the host's sockets hold here (net.ipv4.tcp_wmem of this namespace), and the rate the
/// phone reads at. A socket takes about that much at once, then nothing until a third of it has
/// drained: at this rate, longer than the host's 5 s write deadline, as a 25 MB copy read at 1 MB/s
/// through sockets of 16 MiB. Smaller sockets keep the read short.
const TAMPON_ENVOI = 2 * 1024 * 1024;
const DEBIT = 90_000;
const etape = (nom) => console.log(`ok ${nom}`);

const snapshot = {
  identifiant_paquet: 'com.zorvel.essai',
  structure: { nomOrganisme: 'Club Ndiaye' },
  comptes: [{ id: 'c1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-awa' }],
  invitations: [],
  tables: {
    [TABLE]: Array.from({ length: FICHES }, (_, i) => ({ id: `m${i}`, nom: `Fiche ${i}`, notes: 'n'.repeat(1000), version_enregistrement: 1 })),
  },
  tombstones: [],
};

/**
 * GET /api/wifi/snapshot from `source`, read at `rythme.debit` bytes a second at most (the socket
 * paused whenever it is ahead; the rate may change meanwhile; 0: nothing is read until it does).
 * Resolves {entetes, corps (Buffer), duree} once the host closes.
 */
function lireSnapshot(source, jeton, rythme) {
  return new Promise((accepter, refuser) => {
    const debut = performance.now();
    const morceaux = [];
    let recus = 0;
    const s = net.connect({ host: HOTE, port: 47820, localAddress: source });
    const minuterie = setTimeout(() => { s.destroy(); refuser(new Error(`${source} : pas de fin en 50 s`)); }, 50_000);
    s.on('connect', () => s.write(`GET /api/wifi/snapshot HTTP/1.1\r\nHost: ${HOTE}\r\nAuthorization: Bearer ${jeton}\r\n\r\n`));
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
    s.on('error', () => {});  // a reset counts as a close
    s.on('close', () => {
      clearTimeout(minuterie);
      const brut = Buffer.concat(morceaux);
      const fin = brut.indexOf('\r\n\r\n');
      accepter({ entetes: brut.subarray(0, fin).toString('latin1'), corps: brut.subarray(fin + 4), duree: performance.now() - debut });
    });
  });
}

/** The host's side of the connections from `source` that are still open both ways (ss). */
const ouvertesVers = (source) =>
  execFileSync('ss', ['-Htn', 'state', 'established', `( sport = :47820 and dst ${source} )`], { encoding: 'utf8' }).trim();

/** Waits until `condition()` holds, for 20 s at most. */
async function attendre(condition, quoi) {
  const fin = performance.now() + 20_000;
  while (!condition()) {
    assert.ok(performance.now() < fin, quoi);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const longueurAnnoncee = (entetes) => Number(/\r\nContent-Length: (\d+)\r\n/.exec(`${entetes}\r\n`)?.[1]);

async function lectureLente() {
  const jeton = (await echangerJson({
    hote: HOTE, source: TELEPHONE, methode: 'POST', chemin: '/api/wifi/login',
    corps: JSON.stringify({ identifiant: 'awa', pin_hash_hex: 'pin-awa' }),
  })).corps.token;
  assert.ok(jeton);

  // The phone reads steadily; meanwhile another device asks for the same reply and reads nothing.
  let telephoneFini = false;
  const telephone = lireSnapshot(TELEPHONE, jeton, { debit: DEBIT }).then((r) => {
    telephoneFini = true;
    return r;
  });
  const rythmeMuet = { debit: 0 };
  const muet = lireSnapshot(MUET, jeton, rythmeMuet);
  await attendre(() => ouvertesVers(MUET) !== '', 'the silent device connects');
  await attendre(() => ouvertesVers(MUET) === '', 'the host lets the silent device go');
  assert.equal(telephoneFini, false, 'the phone still reads when the silent device is let go');
  rythmeMuet.debit = Infinity;  // what the host's socket still held arrives, then the close
  const coupe = await muet;
  assert.ok(coupe.corps.length < longueurAnnoncee(coupe.entetes), `muet : ${coupe.corps.length} octets`);

  const lu = await telephone;
  assert.match(lu.entetes, /^HTTP\/1\.1 200 OK\r\n/);
  assert.equal(lu.corps.length, longueurAnnoncee(lu.entetes), `reçus ${lu.corps.length} octets`);
  const copie = JSON.parse(lu.corps.toString('utf8'));
  assert.equal(copie.tables[TABLE].length, FICHES);
  assert.equal(copie.tables[TABLE].at(-1).id, `m${FICHES - 1}`);
  const mo = (lu.corps.length / 1e6).toFixed(1);
  etape(`copie de ${mo} Mo lue à ${DEBIT / 1000} ko/s en ${Math.round(lu.duree / 1000)} s : reçue entière ; l’appareil qui cesse de lire est coupé`);
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  execFileSync('sysctl', ['-qw', `net.ipv4.tcp_wmem=4096 16384 ${TAMPON_ENVOI}`]);
  for (const adresse of [HOTE, TELEPHONE, MUET]) execFileSync('ip', ['addr', 'add', `${adresse}/24`, 'dev', 'lo']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-lecture-lente-'));
  const harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
  try {
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    await lectureLente();
    assert.equal(harnais.processus.exitCode, null, "l'hôte a tenu");
  } finally {
    await harnais.arreter();
    rmSync(dossier, { recursive: true, force: true });
  }
}

principal().catch((e) => {
  console.error(e);
  process.exit(1);
});
