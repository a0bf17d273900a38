// Three ways to take the LAN host from honest devices, tried through the native harness from
// scripted peers (assaillant.mjs, a process of its own): anonymous 4 MiB bodies on every connection
// one address may hold, idle connections from forty addresses that fill the host's table, and wrong
// PINs meant to keep a colleague's account locked. Run inside a network namespace of its own
// (unshare -n); the host is reached on private addresses added to its loopback. Prints "ok <step>"
// for each step passed; the first failed check ends it with status 1.
//
//   unshare -n node e2e/hote-wifi/partage.mjs <path of zorvel-harness>
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { demarrerHarnais, echanger, echangerJson, invoquer } from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const HONNETE = '10.47.0.2';
const ATTAQUANT = '10.47.0.3';
const TABLE = 'membres_farnolt';
const ASSAILLANT = fileURLToPath(new URL('./assaillant.mjs', import.meta.url));
const etape = (nom) => console.log(`ok ${nom}`);

const snapshot = {
  identifiant_paquet: 'com.zorvel.essai',
  structure: { nomOrganisme: 'Club Ndiaye' },
  comptes: [
    { id: 'c1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-awa' },
    { id: 'c2', identifiant: 'bakary', role: 'operateur', actif: true, sel_hex: '00', pin_hash_hex: 'pin-bakary' },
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
  const pret = new Promise((r) => processus.stdout.on('data', (m) => {
    sortie += m;
    if (sortie.includes('\n')) r();
  }));
  const fin = new Promise((r) => processus.once('close', r));  // its output read to the end
  await pret;
  return {
    async arreter() {
      processus.kill('SIGTERM');
      await fin;
      return JSON.parse(sortie.trim().split('\n').at(-1));
    },
  };
}

const connecter = async (source, pin = 'pin-awa', identifiant = 'awa') =>
  echangerJson({
    hote: HOTE, source, methode: 'POST', chemin: '/api/wifi/login',
    corps: JSON.stringify({ identifiant, pin_hash_hex: pin }),
  });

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
  // sees its close (or its worker ends): until then a new one from that address is over its share and
  // is closed unanswered. Ask again while that lasts.
  const sansSession = {
    hote: HOTE, source: ATTAQUANT, methode: 'POST', chemin: '/api/wifi/mutate', jeton: 'faux',
    corps: JSON.stringify({ type: 'upsert', table: TABLE, op_uuid: 'op-faux', record: grand }),
  };
  for (let i = 0; i < 50 && (await echanger(sansSession)).ferme; i++) await new Promise((ok) => setTimeout(ok, 200));
  r = await echangerJson(sansSession);
  assert.deepEqual([r.statut, r.corps], [401, { erreur: 'Session inconnue ou expirée.', ok: false }]);
  r = await echangerJson({
    hote: HOTE, source: ATTAQUANT, methode: 'POST', chemin: '/api/wifi/login',
    corps: JSON.stringify({ identifiant: 'awa', pin_hash_hex: 'x'.repeat(9000) }),
  });
  assert.deepEqual([r.statut, r.corps],
    [413, { erreur: 'Requête refusée : le corps dépasse la taille permise (8 Kio).', ok: false }]);
  await invoquer(harnais, 'tirer_mutations_wifi');
  etape(`corps anonymes de 4 Mio sur 16 connexions : lectures servies, pic ${pic.toFixed(0)} Mio, écriture de 1 Mio avec session acceptée`);
}

async function connexionsInactives() {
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
  etape('40 adresses × 16 connexions inactives rouvertes : les 100 requêtes de l’appareil honnête servies');
}

async function verrouillageDUnCollegue() {
  const adresses = Array.from({ length: 31 }, (_, i) => `10.50.0.${i + 1}`);
  for (const a of adresses) execFileSync('ip', ['addr', 'add', `${a}/16`, 'dev', 'lo']);
  // Wrong PINs from one address lock that address, never the colleague's device.
  for (let i = 0; i < 5; i++) assert.equal((await connecter(adresses[0], `faux-${i}`)).statut, 401);
  // The waiting address is refused the route's own 429, right PIN or not, with its wait.
  const attend = await connecter(adresses[0]);
  assert.equal(attend.statut, 429);
  const secondes = /^Trop de tentatives\. Réessayez dans (\d+) s\.$/.exec(attend.corps.erreur)?.[1];
  assert.ok(Number(secondes) > 25 && Number(secondes) <= 30, attend.corps.erreur);
  assert.deepEqual(attend.corps, { erreur: attend.corps.erreur, ok: false });
  assert.ok(attend.entetes.includes(`Retry-After: ${secondes}`), attend.entetes.join(' | '));
  const r = await connecter(HONNETE);
  assert.equal(r.statut, 200, JSON.stringify(r.corps));
  // Thirty wrong PINs spread over thirty addresses: the identifier waits everywhere, right PIN or
  // not, while another identifier is served.
  for (let i = 1; i <= 30; i++)
    assert.equal((await connecter(adresses[i], 'faux', 'bakary')).statut, 401, adresses[i]);
  const bloque = await connecter(HONNETE, 'pin-bakary', 'bakary');
  assert.equal(bloque.statut, 429);
  assert.match(bloque.corps.erreur, /^Trop de tentatives\. Réessayez dans \d+ s\.$/);
  assert.equal((await connecter(HONNETE)).statut, 200);
  etape('5 PIN faux d’une adresse : seule elle attend ; 30 PIN faux de 30 adresses : l’identifiant attend partout');
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  for (const adresse of [HOTE, HONNETE, ATTAQUANT]) execFileSync('ip', ['addr', 'add', `${adresse}/24`, 'dev', 'lo']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-partage-'));
  const harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
  try {
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    await corpsAnonymes(harnais);
    await connexionsInactives();
    await verrouillageDUnCollegue();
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
