// What hostile or heavy use does to the LAN host. First the targets, each measured against the same
// figure without attack in the same run: an honest collaborator's snapshot and write p99 under each
// attack (anonymous 4 MiB bodies on every connection one address may hold, idle connections from
// forty addresses reopened as they close, wrong PINs from many addresses, bodies trickled a byte a
// second on every place of the table, a reader's token sending 4 MiB writes from four addresses)
// within 3 times the quiet p99, the host's memory peak under 200 MiB, and its memory after an
// attack within 1.5 times its memory before; a missed target
// prints "OBJECTIF MANQUÉ" and ends with status 1. Then figures without target: anonymous log-outs,
// a discovery flood against HTTP latency, 4 MiB writes against the pending log, deletes of ids that
// never existed, one account logging in again and again (memory from /proc, file sizes from the
// data folder). Run inside a network namespace of its own, through bench/lan-croissance.sh.
//
//   unshare -n node bench/lan/croissance.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import dgram from 'node:dgram';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { ajouterAdresses, demarrerHarnais, echanger, invoquer } from '../../e2e/hote-wifi/outils-pair.mjs';

const ASSAILLANT = fileURLToPath(new URL('../../e2e/hote-wifi/assaillant.mjs', import.meta.url));
const HOTE = '10.51.0.1';
const HONNETE = '10.51.0.2';
const ATTAQUANT = '10.51.0.3';

const TABLE = 'membres_farnolt';
const PAQUET = 'com.zorvel.bench';
const Mio = 1 << 20;

const snapshot = {
  identifiant_paquet: PAQUET,
  structure: { nomOrganisme: 'Club de mesure' },
  comptes: [
    { id: 'c1', identifiant: 'mesure', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-mesure' },
    { id: 'c2', identifiant: 'lecture', role: 'lecteur', actif: true, sel_hex: '00', pin_hash_hex: 'pin-lecture' },
  ],
  invitations: [],
  tables: { [TABLE]: Array.from({ length: 2000 }, (_, i) => ({ id: `m${i}`, nom: `Fiche ${i}`, version_enregistrement: 1 })) },
  tombstones: [],
};

const ms = (v) => `${v.toFixed(1)} ms`;
const quantile = (valeurs, q) => {
  const tri = [...valeurs].sort((a, b) => a - b);
  return tri[Math.min(tri.length - 1, Math.floor(q * tri.length))];
};
const memoire = (pid) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const lire = (cle) => Number(new RegExp(`${cle}:\\s+(\\d+)`).exec(status)[1]) / 1024;
  return `RSS ${lire('VmRSS').toFixed(0)} Mio (pic ${lire('VmHWM').toFixed(0)} Mio)`;
};
const fichiers = (dossier) => {
  const rep = join(dossier, 'ZORVEL', PAQUET);
  return readdirSync(rep).map((n) => `${n} ${(statSync(join(rep, n)).size / Mio).toFixed(2)} Mio`).join(', ');
};
const connecter = async () => JSON.parse((await echanger({
  methode: 'POST', chemin: '/api/wifi/login', corps: '{"identifiant":"mesure","pin_hash_hex":"pin-mesure"}',
})).corps).token;
/**
 * The owner's pull in two phases until nothing waits: each batch is confirmed as soon as it is
 * handed over (the owner's cycle confirms once it is stored). The number of entries handed over.
 */
async function viderAttente(harnais) {
  let remises = 0;
  for (;;) {
    const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
    remises += tirage.mutations.length;
    await invoquer(harnais, 'confirmer_mutations_wifi', {
      jusqua: tirage.jusqua, comptesGen: tirage.comptes_gen, invitationsGen: tirage.invitations_gen,
    });
    if (!tirage.encore) return remises;
  }
}
async function durees(n, requete) {
  const d = [];
  for (let i = 0; i < n; i++) d.push((await requete()).duree);
  return d;
}

const rssMio = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
let manques = 0;
function objectif(texte, atteint) {
  console.log(`${atteint ? 'objectif atteint' : 'OBJECTIF MANQUÉ'} : ${texte}`);
  if (!atteint) manques++;
}

/** Starts e2e/hote-wifi/assaillant.mjs as a process of its own, once ready; `arreter()` stops it. */
async function assaillir(...args) {
  const processus = spawn(process.execPath, [ASSAILLANT, ...args.map(String)], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((r) => processus.stdout.once('data', r));
  processus.stdout.resume();
  const fin = new Promise((r) => processus.once('close', r));
  return { arreter: async () => { processus.kill('SIGTERM'); await fin; } };
}

/** The honest collaborator's snapshot and write times over `n` of each, from HONNETE. */
async function dureesHonnetes(jeton, n, marque) {
  const snap = await durees(n, () => echanger({ hote: HOTE, source: HONNETE, chemin: '/api/wifi/snapshot', jeton }));
  let i = 0;
  const ecr = await durees(n, () => echanger({
    hote: HOTE, source: HONNETE, methode: 'POST', chemin: '/api/wifi/mutate', jeton,
    corps: JSON.stringify({ type: 'upsert', table: TABLE, op_uuid: `${marque}-${i++}`, record: { id: `m${i % 2000}`, nom: 'x' } }),
  }));
  return { snapshot: snap, mutation: ecr };
}

async function objectifsSousAttaque(harnais) {
  const pid = harnais.processus.pid;
  execFileSync('ip', ['addr', 'add', `${HOTE}/16`, 'dev', 'lo']);
  for (const a of [HONNETE, ATTAQUANT]) execFileSync('ip', ['addr', 'add', `${a}/16`, 'dev', 'lo']);
  const adresses = Array.from({ length: 40 }, (_, i) => `10.51.1.${i + 1}`);
  for (const a of adresses) execFileSync('ip', ['addr', 'add', `${a}/16`, 'dev', 'lo']);
  const goutte = Array.from({ length: 32 }, (_, i) => `10.51.2.${i + 1}`);
  const lecteurs = Array.from({ length: 4 }, (_, i) => `10.51.3.${i + 1}`);
  ajouterAdresses([...goutte, ...lecteurs]);
  const jetonLecteur = JSON.parse((await echanger({
    hote: HOTE, source: lecteurs[0], methode: 'POST', chemin: '/api/wifi/login',
    corps: '{"identifiant":"lecture","pin_hash_hex":"pin-lecture"}',
  })).corps).token;
  const jeton = JSON.parse((await echanger({
    hote: HOTE, source: HONNETE, methode: 'POST', chemin: '/api/wifi/login',
    corps: '{"identifiant":"mesure","pin_hash_hex":"pin-mesure"}',
  })).corps).token;
  await dureesHonnetes(jeton, 50, 'chauffe');
  await viderAttente(harnais);
  const memoireAvant = rssMio(pid);
  const attaques = [
    ['corps anonymes de 4 Mio, 16 connexions d’une adresse', () => assaillir('corps', HOTE, ATTAQUANT, 16, 4)],
    ['40 adresses × 16 connexions inactives rouvertes', () => assaillir('inactives', HOTE, adresses[0], 40, 16)],
    ['PIN faux de 40 adresses', () => assaillir('pin', HOTE, adresses[0], 40, 'mesure')],
    ['32 adresses × 16 corps envoyés goutte à goutte', () => assaillir('goutte', HOTE, goutte[0], 32, 16)],
    ['jeton de lecteur, écritures de 4 Mio de 4 adresses × 16', () => assaillir('lecteur', HOTE, lecteurs[0], 4, 16, jetonLecteur, 4)],
  ];
  // Quiet and attacked measures alternate in rounds, so that both meet the same load of the machine.
  const TOURS = 3;
  const N = 100;
  for (const [nom, lancer] of attaques) {
    const calme = { snapshot: [], mutation: [] };
    const sous = { snapshot: [], mutation: [] };
    for (let tour = 0; tour < TOURS; tour++) {
      const c = await dureesHonnetes(jeton, N, `calme-${nom.length}-${tour}`);
      const attaque = await lancer();
      await new Promise((r) => setTimeout(r, 500));
      const a = await dureesHonnetes(jeton, N, `attaque-${nom.length}-${tour}`);
      await attaque.arreter();
      for (const cle of ['snapshot', 'mutation']) {
        calme[cle].push(...c[cle]);
        sous[cle].push(...a[cle]);
      }
    }
    for (const m of [calme, sous]) for (const cle of ['snapshot', 'mutation']) m[cle] = quantile(m[cle], 0.99);
    await viderAttente(harnais);
    // The guesses left the identifier waiting: the owner clears it.
    await invoquer(harnais, 'debloquer_compte_wifi', { identifiant: 'mesure' });
    console.log(`${nom} : snapshot p99 ${ms(calme.snapshot)} → ${ms(sous.snapshot)} ; ` +
      `écriture p99 ${ms(calme.mutation)} → ${ms(sous.mutation)} ; RSS ${rssMio(pid).toFixed(0)} Mio ; charge ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
    objectif(`${nom} : snapshot p99 ≤ 3 × sans attaque (${(sous.snapshot / calme.snapshot).toFixed(2)} ×)`, sous.snapshot <= 3 * calme.snapshot);
    objectif(`${nom} : écriture p99 ≤ 3 × sans attaque (${(sous.mutation / calme.mutation).toFixed(2)} ×)`, sous.mutation <= 3 * calme.mutation);
    const pic = Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
    objectif(`${nom} : pic de mémoire de l’hôte < 200 Mio (${pic.toFixed(0)} Mio)`, pic < 200);
  }
  await new Promise((r) => setTimeout(r, 500));
  const memoireApres = rssMio(pid);
  objectif(`mémoire de l’hôte après les attaques ≤ 1,5 × avant (${memoireAvant.toFixed(0)} → ${memoireApres.toFixed(0)} Mio)`,
    memoireApres <= 1.5 * memoireAvant);
}

async function mesurer(harnais, dossier) {
  const pid = harnais.processus.pid;
  let jeton = await connecter();

  // Anonymous 4 MiB bodies against a collaborator's snapshot: among the targets above.
  let seul;
  let charge;

  // 2. Anonymous log-outs with an unknown token.
  const rep = join(dossier, 'ZORVEL', PAQUET);
  const avant = readdirSync(rep).map((n) => statSync(join(rep, n)).mtimeMs).join();
  const deconnexions = await durees(20, () => echanger({ methode: 'POST', chemin: '/api/wifi/logout', jeton: 'inconnu' }));
  const apres = readdirSync(rep).map((n) => statSync(join(rep, n)).mtimeMs).join();
  console.log(`20 déconnexions anonymes : médiane ${ms(quantile(deconnexions, 0.5))}, max ${ms(Math.max(...deconnexions))}, ` +
    `fichiers d'état ${avant === apres ? 'inchangés' : 'réécrits'}`);

  // 3. A flood of valid discovery datagrams from 8 addresses against HTTP latency.
  seul = await durees(300, () => echanger({ chemin: '/api/wifi/info' }));
  const sources = Array.from({ length: 8 }, (_, i) => `10.48.0.${i + 2}`);
  for (const a of sources) execFileSync('ip', ['addr', 'add', `${a}/24`, 'dev', 'lo']);
  const sockets = await Promise.all(sources.map((a) => new Promise((r) => {
    const s = dgram.createSocket('udp4');
    s.bind({ address: a }, () => r(s));
  })));
  let envoyes = 0;
  let inonder = true;
  const inondation = (async () => {
    const message = Buffer.from(`ZORVEL_DISCOVER|${PAQUET}|`);
    while (inonder) {
      await Promise.all(sockets.map((s) => new Promise((r) => s.send(message, 47821, '127.0.0.1', r))));
      envoyes += sockets.length;
      if (envoyes % 800 === 0) await new Promise((r) => setImmediate(r));
    }
  })();
  charge = await durees(300, () => echanger({ chemin: '/api/wifi/info' }));
  inonder = false;
  await inondation;
  for (const s of sockets) s.close();
  console.log(`GET /api/wifi/info seul : p99 ${ms(quantile(seul, 0.99))} ; sous ${envoyes} datagrammes de découverte : ` +
    `p99 ${ms(quantile(charge, 0.99))}`);

  // 4. Writes of almost 4 MiB each until the pending log is full.
  const ecrire = (op, record) => echanger({
    methode: 'POST', chemin: '/api/wifi/mutate', jeton, delai: 60_000,
    corps: JSON.stringify({ type: 'upsert', table: TABLE, op_uuid: op, record }),
  });
  const statuts = {};
  const temps = [];
  for (let i = 0; i < 60; i++) {
    const r = await ecrire(`gros-${i}`, { id: `g${i}`, notes: 'x'.repeat(4 * Mio - 300) });
    statuts[r.statut] = (statuts[r.statut] ?? 0) + 1;
    temps.push(r.duree);
  }
  console.log(`60 écritures de 4 Mio : ${JSON.stringify(statuts)}, médiane ${ms(quantile(temps, 0.5))}, max ${ms(Math.max(...temps))} ; ` +
    `${memoire(pid)} ; ${fichiers(dossier)}`);
  const remises = await viderAttente(harnais);
  console.log(`tirage du patron, confirmé : ${remises} écritures remises ; ${memoire(pid)} ; ${fichiers(dossier)}`);

  // 5. Deletes of ids that never existed.
  let refus = 0;
  for (let i = 0; i < 10_000; i++) {
    const r = await echanger({
      methode: 'POST', chemin: '/api/wifi/mutate', jeton,
      corps: JSON.stringify({ type: 'delete', table: TABLE, op_uuid: `fantome-${i}`, id: `fantome-${i}` }),
    });
    if (r.statut !== 200) refus++;
  }
  const apresSuppressions = JSON.parse((await echanger({ chemin: '/api/wifi/snapshot', jeton, delai: 120_000 })).corps);
  console.log(`10 000 suppressions d'identifiants inexistants : ${10_000 - refus} × 200, ` +
    `${apresSuppressions.tombstones?.length ?? '?'} tombstones servies ; ${memoire(pid)} ; ${fichiers(dossier)}`);
  await viderAttente(harnais);
  console.log(`après confirmation du patron, sans snapshot : ${memoire(pid)} ; ${fichiers(dossier)}`);

  // 6. One account logging in again and again.
  for (let i = 0; i < 10_000; i++) jeton = await connecter();
  const statut = await invoquer(harnais, 'etat_serveur_wifi');
  console.log(`10 000 connexions d'un compte : ${statut.sessions.length} sessions vivantes, ` +
    `état du patron ${(JSON.stringify(statut).length / 1024).toFixed(1)} Kio ; ${memoire(pid)} ; ${fichiers(dossier)}`);
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-croissance-'));
  const harnais = await demarrerHarnais(process.argv[2], { LOCALAPPDATA: dossier });
  try {
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    await objectifsSousAttaque(harnais);
    await mesurer(harnais, dossier);
  } finally {
    await harnais.arreter();
    rmSync(dossier, { recursive: true, force: true });
  }
}

principal().then(() => {
  if (manques > 0) {
    console.log(`${manques} objectif(s) manqué(s)`);
    process.exit(1);
  }
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
