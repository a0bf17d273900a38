// Ways to take the LAN host from honest devices, tried through the native harness from scripted
// peers (assaillant.mjs, a process of its own): anonymous 4 MiB bodies on every connection one
// address may hold, idle connections from forty addresses that fill the host's table, bodies
// trickled on every place of the table, more addresses than places, and a reader's token sending
// 4 MiB writes from several addresses. Run
// inside a network namespace of its own (unshare -n); the host is reached on private addresses added
// to its loopback. Prints "ok <step>" for each step passed; the first failed check ends it with
// status 1.
//
//   unshare -n node e2e/hote-wifi/partage.mjs <path of zorvel-harness>
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import net from 'node:net';
import {
  adresseSuivante,
  ajouterAdresses,
  attendreConnexionsLiberees,
  demarrerHarnais,
  echanger,
  echangerJson,
  invoquer,
} from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const HONNETE = '10.47.0.2';
const ATTAQUANT = '10.47.0.3';
const LECTRICE = '10.47.0.4';
const TABLE = 'membres_farnolt';
const ASSAILLANT = fileURLToPath(new URL('./assaillant.mjs', import.meta.url));
const etape = (nom) => console.log(`ok ${nom}`);

const snapshot = {
  identifiant_paquet: 'com.zorvel.essai',
  structure: { nomOrganisme: 'Club Ndiaye' },
  comptes: [
    { id: 'c1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-awa' },
    { id: 'c2', identifiant: 'bakary', role: 'operateur', actif: true, sel_hex: '00', pin_hash_hex: 'pin-bakary' },
    { id: 'c3', identifiant: 'lea', role: 'lecteur', actif: true, sel_hex: '00', pin_hash_hex: 'pin-lea' },
  ],
  invitations: [],
  tables: { [TABLE]: Array.from({ length: 500 }, (_, i) => ({ id: `m${i}`, nom: `Fiche ${i}`, version_enregistrement: 1 })) },
  tombstones: [],
};

const memoireMio = (pid, cle) =>
  Number(new RegExp(`${cle}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

/** Starts assaillant.mjs and waits until it is ready; `arreter()` resolves with its counts. */
async function assaillir(...args) {
  const processus = spawn(process.execPath, [ASSAILLANT, ...args.map(String)], { stdio: ['ignore', 'pipe', 'inherit'] });
  let sortie = '';
  let renouveler;
  // Resolved once the host has closed as many of the held connections as were opened at first.
  const renouvelees = new Promise((r) => (renouveler = r));
  const pret = new Promise((r) => processus.stdout.on('data', (m) => {
    sortie += m;
    if (sortie.includes('\n')) r();
    if (sortie.includes('\nrenouvelées\n')) renouveler();
  }));
  const fin = new Promise((r) => processus.once('close', r));  // its output read to the end
  await pret;
  return {
    renouvelees,
    async arreter() {
      processus.kill('SIGTERM');
      await fin;
      return JSON.parse(sortie.trim().split('\n').at(-1));
    },
  };
}

const connecter = async (source, pin = 'pin-awa', identifiant = 'awa', appareil = undefined) =>
  echangerJson({
    hote: HOTE, source, methode: 'POST', chemin: '/api/wifi/login',
    corps: JSON.stringify({ identifiant, pin_hash_hex: pin, ...(appareil ? { appareil } : {}) }),
  });

/** `n` GET of `chemin` from the honest device: how many were answered 200. */
async function servies(n, chemin, jeton) {
  let ok = 0;
  for (let i = 0; i < n; i++) {
    const r = await echanger({ hote: HOTE, source: HONNETE, chemin, jeton });
    if (!r.ferme && r.statut === 200) ok++;
  }
  return ok;
}

async function corpsAnonymes(harnais) {
  const jeton = (await connecter(HONNETE)).corps.token;
  const lire = () => echanger({ hote: HOTE, source: HONNETE, chemin: '/api/wifi/snapshot', jeton });
  // Every connection one address may hold sends 4 MiB bodies to the log-out, which never reads its
  // body, and to a write without a session: both used to be parsed whole (a second of a worker and
  // 100 MB each), which took every worker and close to a gigabyte.
  const attaque = await assaillir('corps', HOTE, ATTAQUANT, 16, 4);
  await new Promise((r) => setTimeout(r, 1000));
  for (let i = 0; i < 100; i++) {
    const r = await lire();
    assert.equal(r.statut, 200, `lecture ${i}`);
  }
  const compte = await attaque.arreter();
  assert.ok(compte.ouvertes >= 16, `connexions de l'assaillant : ${compte.ouvertes}`);
  const pic = memoireMio(harnais.processus.pid, 'VmHWM');
  assert.ok(pic < 200, `pic de mémoire de l'hôte : ${pic.toFixed(0)} Mio`);

  // What a device with a session may still send: a large record, once its token is known valid.
  const grand = { id: 'g1', notes: 'x'.repeat(1 << 20) };
  let r = await echangerJson({
    hote: HOTE, source: HONNETE, methode: 'POST', chemin: '/api/wifi/mutate', jeton,
    corps: JSON.stringify({ type: 'upsert', table: TABLE, op_uuid: 'op-grand', record: grand }),
  });
  assert.equal(r.statut, 200);
  assert.equal(r.corps.record.notes.length, 1 << 20);
  // The attacker's sixteen connections are gone from its side, but the host frees each only as it
  // sees its close (or its worker ends): until then a new one from that address is over its share.
  await attendreConnexionsLiberees(harnais);
  const sansSession = {
    hote: HOTE, source: ATTAQUANT, methode: 'POST', chemin: '/api/wifi/mutate', jeton: 'faux',
    corps: JSON.stringify({ type: 'upsert', table: TABLE, op_uuid: 'op-faux', record: grand }),
  };
  r = await echangerJson(sansSession);
  assert.deepEqual([r.statut, r.corps], [401, { erreur: 'Session inconnue ou expirée.', ok: false }]);
  r = await echangerJson({
    hote: HOTE, source: ATTAQUANT, methode: 'POST', chemin: '/api/wifi/login',
    corps: JSON.stringify({ identifiant: 'awa', pin_hash_hex: 'x'.repeat(9000) }),
  });
  assert.deepEqual([r.statut, r.corps],
    [413, { erreur: 'Requête refusée : le corps dépasse la taille permise (8 Kio).', ok: false, taille_max: 8192 }]);
  // A write larger than the host takes, from a device with a session: refused for its size, from its
  // head, the allowed size given; never read cut short into an incomplete change.
  r = await echangerJson({
    hote: HOTE, source: HONNETE, methode: 'POST', chemin: '/api/wifi/mutate', jeton,
    corps: JSON.stringify({ type: 'upsert', table: TABLE, op_uuid: 'op-trop', record: { id: 'g2', notes: 'x'.repeat(5 << 20) } }),
  });
  assert.deepEqual([r.statut, r.corps],
    [413, { erreur: 'Modification trop volumineuse : au plus 4 Mo.', ok: false, taille_max: 4 << 20 }]);
  await invoquer(harnais, 'tirer_mutations_wifi');
  etape(`corps anonymes de 4 Mio sur 16 connexions : lectures servies, pic ${pic.toFixed(0)} Mio, écriture de 1 Mio avec session acceptée, 5 Mio refusée (413)`);
}

/** GET of the snapshot from `source`: takes `octets` of the reply, then resets the connection. */
function lireEtRaccrocher(source, jeton, octets) {
  return new Promise((accepter) => {
    const s = net.connect({ host: HOTE, port: 47820, localAddress: source });
    let recus = 0;
    s.on('connect', () => s.write(`GET /api/wifi/snapshot HTTP/1.1\r\nHost: hote\r\nAuthorization: Bearer ${jeton}\r\n\r\n`));
    s.on('data', (m) => {
      recus += m.length;
      if (recus >= octets) s.resetAndDestroy();
    });
    s.on('error', () => {});
    s.on('close', () => accepter(recus));
  });
}

async function lecturesInterrompues(harnais) {
  // A copy of a few megabytes, sent from its memory file: phones that close the page in the middle
  // of it must not end the owner's application with them.
  const grand = { ...snapshot, tables: { [TABLE]: Array.from({ length: 2000 }, (_, i) => ({ id: `m${i}`, nom: `Fiche ${i}`, notes: 'n'.repeat(1500), version_enregistrement: 1 })) } };
  await invoquer(harnais, 'maj_snapshot_wifi', { snapshotJson: JSON.stringify(grand) });
  const jeton = (await connecter(HONNETE)).corps.token;
  for (let tour = 0; tour < 8; tour++) {
    const recus = await Promise.all(Array.from({ length: 8 }, () => lireEtRaccrocher(HONNETE, jeton, 1 << 20)));
    assert.ok(recus.every((n) => n >= 1 << 20), `l’hôte a cessé de servir (signal ${harnais.processus.signalCode}) : octets reçus ${recus}`);
  }
  const r = await echangerJson({ hote: HOTE, source: HONNETE, chemin: '/api/wifi/snapshot', jeton });
  assert.equal(r.statut, 200);
  assert.ok(r.corps.tables[TABLE].some((l) => l.id === 'm1999' && l.notes.length === 1500));
  assert.equal(harnais.processus.exitCode, null, "l'hôte a tenu");
  await invoquer(harnais, 'maj_snapshot_wifi', { snapshotJson: JSON.stringify(snapshot) });
  await attendreConnexionsLiberees(harnais);
  etape('64 lectures du snapshot de 3 Mo interrompues au milieu : l’hôte sert toujours');
}

async function connexionsInactives(harnais) {
  // Forty addresses of one machine, sixteen idle connections each, every one reopened as soon as
  // the host closes it: more than the host's whole table.
  const adresses = Array.from({ length: 40 }, (_, i) => `10.49.1.${i + 1}`);
  for (const a of adresses) execFileSync('ip', ['addr', 'add', `${a}/16`, 'dev', 'lo']);
  const attaque = await assaillir('inactives', HOTE, adresses[0], 40, 16);
  await new Promise((r) => setTimeout(r, 1500));
  let servies = 0;
  for (let i = 0; i < 100; i++) {
    const r = await echanger({ hote: HOTE, source: HONNETE, chemin: '/api/wifi/info' });
    if (!r.ferme && r.statut === 200) servies++;
  }
  const compte = await attaque.arreter();
  assert.ok(compte.ouvertes >= 640, `connexions ouvertes par l'assaillant : ${compte.ouvertes}`);
  assert.equal(servies, 100, 'requêtes de l’appareil honnête servies');
  await attendreConnexionsLiberees(harnais);
  etape('40 adresses × 16 connexions inactives rouvertes : les 100 requêtes de l’appareil honnête servies');
}

async function corpsGoutteAGoutte(harnais) {
  // Every place of the host's table taken by a whole head anyone may send, whose body then comes a
  // byte a second: such connections used to be out of reach of eviction.
  const adresses = Array.from({ length: 32 }, (_, i) => `10.53.0.${i + 1}`);
  ajouterAdresses(adresses);
  const attaque = await assaillir('goutte', HOTE, adresses[0], 32, 16);
  await attendreConnexionsPleines(harnais);
  const ok = await servies(100, '/api/wifi/info');
  const compte = await attaque.arreter();
  assert.equal(ok, 100, 'requêtes de l’appareil honnête servies');
  assert.ok(compte.ouvertes >= 512, `connexions ouvertes par l'assaillant : ${compte.ouvertes}`);
  await attendreConnexionsLiberees(harnais);
  etape('32 adresses × 16 corps envoyés goutte à goutte : les 100 requêtes de l’appareil honnête servies');
}

/** Waits until the attacker holds the whole table (512 places). */
async function attendreConnexionsPleines(harnais) {
  const fin = performance.now() + 15_000;
  for (;;) {
    const { ouvertes } = await (await fetch(`${harnais.url}/essai/connexions-wifi`)).json();
    if (ouvertes >= 500) return;
    assert.ok(performance.now() < fin, `l'assaillant ne tient que ${ouvertes} connexions`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** One request whose head arrives in three pieces, 40 ms apart: the status, or null when closed unanswered. */
function teteEnTroisMorceaux(source) {
  return new Promise((accepter) => {
    const s = net.connect({ host: HOTE, port: 47820, localAddress: source });
    let recu = '';
    s.on('connect', async () => {
      for (const morceau of ['GET /api/wifi/info HTTP/1.1\r\n', 'Host: hote\r\n', '\r\n']) {
        s.write(morceau);
        await new Promise((r) => setTimeout(r, 40));
      }
    });
    s.on('data', (m) => (recu += m));
    s.on('error', () => {});
    s.on('close', () => accepter(/^HTTP\/1\.1 (\d+)/.exec(recu)?.[1] ?? null));
  });
}

function teteLachee(source) {
  // Half a head, then the device hangs up; resolved once the host has closed its side.
  return new Promise((accepter) => {
    const s = net.connect({ host: HOTE, port: 47820, localAddress: source });
    s.on('connect', () => s.end('GET /api/wifi/info HTTP/1.1\r\n'));
    s.on('error', () => {});
    s.on('close', accepter);
    s.resume();
  });
}

async function plusDAdressesQueDePlaces(harnais) {
  // Six hundred addresses, more than the table's places, each reopening its idle connection as soon
  // as the host closes it: every address holds its one place, so eviction must tell them apart.
  // The device first drops three requests half sent (a page reloaded mid-request) among those it
  // makes whole: it must not then rank before the places held idle that were never evicted.
  assert.equal(await servies(5, '/api/wifi/info'), 5, 'requêtes de l’appareil honnête avant l’attaque');
  for (let i = 0; i < 3; i++) await teteLachee(HONNETE);
  const adresses = Array.from({ length: 600 }, (_, i) => adresseSuivante('10.54.0.1', i));
  ajouterAdresses(adresses);
  const attaque = await assaillir('inactives', HOTE, adresses[0], 600, 1);
  await attendreConnexionsPleines(harnais);
  // The attack under way, not just begun: while the places were all taken within the last few
  // milliseconds, a device pausing between the pieces of its head is the longest idle of peers
  // that no eviction has told apart yet, and the host has nothing else to go by.
  await attaque.renouvelees;
  const statuts = [];
  for (let i = 0; i < 20; i++) statuts.push(await teteEnTroisMorceaux(HONNETE));
  const compte = await attaque.arreter();
  assert.deepEqual(statuts, Array(20).fill('200'), 'têtes en trois morceaux servies');
  assert.ok(compte.ouvertes >= 600, `connexions ouvertes par l'assaillant : ${compte.ouvertes}`);
  await attendreConnexionsLiberees(harnais);
  etape('600 adresses, plus que de places : les 20 têtes en trois morceaux de l’appareil honnête servies');
}

async function jetonDeLecteur(harnais) {
  const lecteur = (await connecter(LECTRICE, 'pin-lea', 'lea')).corps.token;
  // The reader's refusal comes from the head alone: the body is never sent.
  const tete = await new Promise((accepter) => {
    const s = net.connect({ host: HOTE, port: 47820, localAddress: LECTRICE });
    let recu = '';
    s.on('connect', () => s.write(`POST /api/wifi/mutate HTTP/1.1\r\nHost: hote\r\nAuthorization: Bearer ${lecteur}\r\n` +
      `Content-Length: ${4 << 20}\r\n\r\n`));
    s.on('data', (m) => (recu += m));
    s.on('error', () => {});
    s.on('close', () => accepter(recu));
  });
  assert.match(tete, /^HTTP\/1\.1 403 /, tete);
  assert.ok(tete.endsWith('{"erreur":"Rôle Lecteur : accès strictement en lecture seule.","ok":false}'), tete);
  // The same token from four addresses, sixteen connections each, 4 MiB writes: honest reads served.
  const adresses = Array.from({ length: 4 }, (_, i) => `10.55.0.${i + 1}`);
  ajouterAdresses(adresses);
  const jeton = (await connecter(HONNETE)).corps.token;
  const attaque = await assaillir('lecteur', HOTE, adresses[0], 4, 16, lecteur, 4);
  await new Promise((r) => setTimeout(r, 500));  // the attack under way (its connections are brief)
  const ok = await servies(100, '/api/wifi/snapshot', jeton);
  const compte = await attaque.arreter();
  assert.equal(ok, 100, 'lectures de l’appareil honnête servies');
  assert.ok(compte.reponses >= 64, `réponses à l'assaillant : ${compte.reponses}`);
  const pic = memoireMio(harnais.processus.pid, 'VmHWM');
  assert.ok(pic < 200, `pic de mémoire de l'hôte : ${pic.toFixed(0)} Mio`);
  await attendreConnexionsLiberees(harnais);
  etape('jeton de lecteur, écritures de 4 Mio depuis 4 adresses × 16 : refusées dès la tête, lectures servies, pic sous 200 Mio');
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  for (const adresse of [HOTE, HONNETE, ATTAQUANT, LECTRICE]) execFileSync('ip', ['addr', 'add', `${adresse}/24`, 'dev', 'lo']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-partage-'));
  const harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
  try {
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    await corpsAnonymes(harnais);
    await lecturesInterrompues(harnais);
    await connexionsInactives(harnais);
    await corpsGoutteAGoutte(harnais);
    await plusDAdressesQueDePlaces(harnais);
    await jetonDeLecteur(harnais);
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
