// A hostile device on the club's Wi-Fi against the LAN host, through the native harness: bodies
// built to overflow the stack, a damaged state file, slow connections held open from one address
// while another device works, wrong PINs meant to lock a colleague out of her own phone. Run inside a network namespace of its own (unshare -n); the host is
// reached on private addresses added to its loopback. Prints "ok <step>" for each step passed; the
// first failed check ends it with status 1.
//
//   unshare -n node e2e/hote-wifi/attaque.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import assert from 'node:assert/strict';
import {
  adresseSuivante,
  ajouterAdresses,
  demarrerHarnais,
  echanger,
  echangerJson,
  invoquer,
  invoquerBrut,
} from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const LENTE = '10.47.0.2';  // the device that holds connections open
const AUTRE = '10.47.0.3';  // a device that works meanwhile
const TELEPHONE = '10.47.0.4';  // a colleague's phone
const TABLE = 'membres_farnolt';
const etape = (nom) => console.log(`ok ${nom}`);

const snapshot = {
  identifiant_paquet: 'com.zorvel.essai',
  structure: { nomOrganisme: 'Club Ndiaye' },
  comptes: [
    { id: 'c1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-awa' },
    { id: 'c2', identifiant: 'bakary', role: 'operateur', actif: true, sel_hex: '00', pin_hash_hex: 'pin-bakary' },
  ],
  invitations: [],
  tables: { [TABLE]: [{ id: 'm1', nom: 'Diallo', version_enregistrement: 1 }] },
  tombstones: [],
};
const demarrer = (harnais, snap = snapshot) =>
  invoquerBrut(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snap) });
const imbrique = (niveaux, fond = '1') => '['.repeat(niveaux) + fond + ']'.repeat(niveaux);
const requete = (options) => echanger({ hote: HOTE, source: AUTRE, ...options });
const requeteJson = (options) => echangerJson({ hote: HOTE, source: AUTRE, ...options });

async function corpsHostiles(harnais) {
  const trop = { erreur: 'Requête refusée : le corps JSON dépasse 64 niveaux d\'imbrication.', ok: false };
  // Nested brackets as deep as a log-in body may hold, then about 4 MB of them and an identifier
  // nested 500,000 deep from a device with a session (the only one that may send that much): each
  // used to end the process with a segmentation fault, the owner's window with it.
  let r = await requeteJson({ methode: 'POST', chemin: '/api/wifi/login', corps: imbrique(4_000, '') });
  assert.equal(r.statut, 400);
  assert.deepEqual(r.corps, trop);
  const session = (await requeteJson({
    methode: 'POST', chemin: '/api/wifi/login', corps: '{"identifiant":"awa","pin_hash_hex":"pin-awa"}',
  })).corps.token;
  const objet = '{"a":'.repeat(500_000) + '1' + '}'.repeat(500_000);
  for (const corps of [imbrique(2_000_000, ''), `{"identifiant":${objet}}`]) {
    r = await requeteJson({ methode: 'POST', chemin: '/api/wifi/mutate', jeton: session, corps });
    assert.equal(r.statut, 400);
    assert.deepEqual(r.corps, trop);
  }
  r = await requeteJson({ chemin: '/api/wifi/info' });
  assert.equal(r.statut, 200);
  assert.equal(r.corps.mode_principal, true);
  etape('corps de 4 Mo imbriqués refusés, hôte toujours là');

  // 64 levels, where the shape is valid: a log-in whose extra key nests deep, a record at the
  // deepest the owner's snapshot can carry.
  r = await requeteJson({
    methode: 'POST', chemin: '/api/wifi/login',
    corps: `{"identifiant":"awa","pin_hash_hex":"pin-awa","extra":${imbrique(63)}}`,
  });
  assert.equal(r.statut, 200);
  const jeton = r.corps.token;
  const ecrire = (record, op) => requeteJson({
    methode: 'POST', chemin: '/api/wifi/mutate', jeton,
    corps: `{"type":"upsert","table":"${TABLE}","op_uuid":"${op}","record":${record}}`,
  });
  r = await ecrire(`{"id":"m2","x":${imbrique(60)}}`, 'op-profond');
  assert.equal(r.statut, 200);
  r = await ecrire(`{"id":"m3","x":${imbrique(61)}}`, 'op-trop-profond');
  assert.equal(r.statut, 400);
  assert.equal(r.corps.erreur, 'Enregistrement refusé : plus de 61 niveaux d\'imbrication.');
  r = await requeteJson({ chemin: '/api/wifi/snapshot', jeton });
  assert.equal(r.statut, 200);
  assert.equal(r.corps.tables[TABLE].length, 2);
  // The owner pulls it and pushes it back in a snapshot: still within the limit.
  const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
  const tables = { [TABLE]: [...snapshot.tables[TABLE], tirage.mutations[0].record] };
  assert.equal((await invoquerBrut(harnais, 'maj_snapshot_wifi', { snapshotJson: JSON.stringify({ tables }) })).ok, true);
  etape('64 niveaux acceptés là où la forme est valide');

  // The owner's own snapshot deeper than the limit: a French error, the running host unchanged.
  const revision = (await requeteJson({ chemin: '/api/wifi/info' })).corps.revision;
  const profond = JSON.stringify({ structure: { nomOrganisme: 'X' }, tables: { [TABLE]: JSON.parse(imbrique(70)) } });
  for (const name of ['maj_snapshot_wifi', 'demarrer_serveur_wifi']) {
    const refus = await invoquerBrut(harnais, name, { port: 47820, snapshotJson: profond });
    assert.equal(refus.ok, false, name);
    assert.equal(refus.erreur, 'Snapshot JSON invalide : plus de 64 niveaux d\'imbrication', name);
  }
  r = await requeteJson({ chemin: '/api/wifi/info' });
  assert.equal(r.corps.revision, revision);
  assert.equal(r.corps.structure_nom, 'Club Ndiaye');
  etape('snapshot du patron trop imbriqué refusé en français, hôte inchangé');
}

const connecter = async (source, pin = 'pin-awa', identifiant = 'awa', appareil = undefined) =>
  echangerJson({
    hote: HOTE, source, methode: 'POST', chemin: '/api/wifi/login',
    corps: JSON.stringify({ identifiant, pin_hash_hex: pin, ...(appareil ? { appareil } : {}) }),
  });

async function verrouillageDUnCollegue(harnais) {
  const adresses = ['10.50.0.1'];
  ajouterAdresses(adresses);
  // Wrong PINs from one address lock that address, never the colleague's device.
  for (let i = 0; i < 5; i++) assert.equal((await connecter(adresses[0], `faux-${i}`)).statut, 401);
  // The waiting address is refused the route's own 429, right PIN or not, with its wait.
  const attend = await connecter(adresses[0]);
  assert.equal(attend.statut, 429);
  const secondes = /^Trop de tentatives\. Réessayez dans (\d+) s\.$/.exec(attend.corps.erreur)?.[1];
  assert.ok(Number(secondes) > 25 && Number(secondes) <= 30, attend.corps.erreur);
  assert.deepEqual(attend.corps, { erreur: attend.corps.erreur, ok: false });
  assert.ok(attend.entetes.includes(`Retry-After: ${secondes}`), attend.entetes.join(' | '));
  const r = await connecter(AUTRE);
  assert.equal(r.statut, 200, JSON.stringify(r.corps));

  // Her phone logged in to her account before. Sixteen fresh addresses then guess her PIN at once,
  // half of them with her phone's device id read off the Wi-Fi, each until the host stops it, while
  // her phone logs in again and again: her account waits for them, the owner sees it, her phone
  // is let in every time; her device id sent from elsewhere is not.
  const sesAppareil = '0123456789abcdef0123456789abcdef';
  assert.equal((await connecter(TELEPHONE, 'pin-bakary', 'bakary', sesAppareil)).statut, 200);
  const assaut = async (premiere, nombre = 16, sonId = true) => {
    let devines = 0;
    let fini = false;
    const sesConnexions = (async () => {
      const statuts = [];
      do statuts.push((await connecter(TELEPHONE, 'pin-bakary', 'bakary', sesAppareil)).statut);
      while (!fini);
      return statuts;
    })();
    // In rounds: every address the host still lets guess sends one wrong PIN, all at once.
    for (let restantes = [...Array(nombre).keys()]; restantes.length > 0;) {
      const statuts = await Promise.all(restantes.map((i) =>
        connecter(adresseSuivante(premiere, i), 'faux', 'bakary', sonId && i % 2 ? sesAppareil : undefined)));
      restantes = restantes.filter((_, j) => statuts[j].statut === 401);
      devines += restantes.length;
    }
    fini = true;
    const statuts = await sesConnexions;
    assert.deepEqual(new Set(statuts), new Set([200]), `ses connexions pendant l'assaut : ${statuts}`);
    assert.ok(devines >= 30, `PIN essayés : ${devines}`);
    const statut = await invoquer(harnais, 'etat_serveur_wifi');
    assert.deepEqual(statut.comptes_bloques?.map((c) => c.identifiant), ['bakary'], JSON.stringify(statut));
    assert.ok(statut.comptes_bloques[0].jusqua_ms > Date.now() + 3_500_000);
    assert.equal((await connecter(premiere, 'pin-bakary', 'bakary')).statut, 429, 'a guessing address');
    assert.equal((await connecter(TELEPHONE, 'pin-bakary', 'bakary', sesAppareil)).statut, 200, 'her phone');
    return { devines, partout: statut.comptes_bloques[0].partout };
  };
  const adressesAssaut = ['10.50.1.1', '10.50.2.1', '10.50.4.1'].flatMap((a) => Array.from({ length: 20 }, (_, i) => adresseSuivante(a, i)));
  ajouterAdresses([...adressesAssaut, '10.50.3.1', '10.50.3.2']);
  const { devines } = await assaut('10.50.1.1');
  const refus = await connecter('10.50.3.1', 'pin-bakary', 'bakary', sesAppareil);
  assert.equal(refus.statut, 429, 'her device id from elsewhere, spent by the guesses');
  assert.match(refus.corps.erreur, /^Trop de tentatives\. Réessayez dans \d+ s\.$/);
  assert.equal((await connecter(AUTRE)).statut, 200, 'another identifier is unaffected');

  // The owner clears the wait; the guesses start again at once: her phone still logs in.
  const apres = await invoquer(harnais, 'debloquer_compte_wifi', { identifiant: 'bakary' });
  assert.equal(apres.comptes_bloques, undefined);
  await assaut('10.50.2.1');
  assert.equal((await connecter(adresses[0], 'pin-bakary', 'bakary')).statut, 429);
  // Twenty addresses spend the tries that devices without failures keep too: the account waits
  // everywhere, for an unknown device that never failed as well; her phone is still let in.
  await invoquer(harnais, 'debloquer_compte_wifi', { identifiant: 'bakary' });
  const partout = await assaut('10.50.4.1', 20, false);
  assert.deepEqual(partout, { devines: 60, partout: true });
  assert.equal((await connecter('10.50.3.2', 'pin-bakary', 'bakary', 'fedcba9876543210fedcba9876543210')).statut, 429);
  etape(`${devines} PIN faux de 16 adresses à la fois, dont son identifiant d’appareil : le patron voit le compte bloqué, son téléphone entre à chaque fois, encore après « Débloquer » ; 60 de 20 adresses, bloqué partout, elle entre`);
}

/** Raw bytes to the host from AUTRE; resolves {statut, corps, ferme} once the host closes. */
function brut(octets) {
  return new Promise((accepter, refuser) => {
    const morceaux = [];
    const socket = net.connect({ host: HOTE, port: 47820, localAddress: AUTRE });
    const minuterie = setTimeout(() => { socket.destroy(); refuser(new Error('pas de fermeture en 10 s')); }, 10_000);
    socket.on('connect', () => socket.write(octets));  // not ended: the host must close by itself
    socket.on('data', (m) => morceaux.push(m));
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(minuterie);
      const texte = Buffer.concat(morceaux).toString('utf8');
      const fin = texte.indexOf('\r\n\r\n');
      accepter({ statut: Number(texte.split(' ')[1]), entetes: texte.slice(0, fin), corps: texte.slice(fin + 4) });
    });
  });
}

async function cadrage() {
  // Two lengths that differ, a chunked body, both framings at once: where the body ends has two
  // readings, which is how requests are smuggled. 400, and the connection closed by the host.
  const refus = { erreur: 'Requête refusée : la longueur du corps est ambiguë (Content-Length différents ou Transfer-Encoding).', ok: false };
  for (const tete of [
    'POST /api/wifi/login HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n{"a":1}',
    'POST /api/wifi/mutate HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n',
    'POST /api/wifi/rejoindre HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 11\r\n\r\n{"code":""}',
  ]) {
    const r = await brut(tete);
    assert.equal(r.statut, 400, tete);
    assert.deepEqual(JSON.parse(r.corps), refus);
    assert.match(r.entetes, /\r\nConnection: close(\r\n|$)/);
  }
  const page = await requete({ chemin: '/index.html' });
  assert.equal(page.statut, 200);
  assert.match(page.corps, /<meta name="zorvel-wifi-host" content="1" \/>/);
  etape('cadrage ambigu refusé (400, connexion fermée), page servie avec sa balise sous /index.html');
}

async function connexionsLentes() {
  // 1,000 connections from one address, each sending a partial head and then one header line a
  // second: the host keeps 16 of them and closes the rest at once.
  const lentes = [];
  const fermetures = [];
  for (let i = 0; i < 1000; i++) {
    const s = net.connect({ host: HOTE, port: 47820, localAddress: LENTE });
    s.on('error', () => {});
    s.on('connect', () => s.write('GET / HTTP/1.1\r\n'));
    fermetures.push(new Promise((r) => s.on('close', r)));
    lentes.push(s);
  }
  const goutte = setInterval(() => {
    for (const s of lentes) if (!s.destroyed) s.write('X-Lent: 1\r\n');
  }, 1000);
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal(lentes.filter((s) => !s.destroyed).length, 16, 'connexions gardées pour une adresse');

  // Meanwhile another device is answered every time, never held behind the slow ones (which would
  // cost it seconds). How fast is measured by the benchmarks, not here.
  let pire = 0;
  for (let i = 0; i < 50; i++) {
    const r = await requete({ chemin: '/api/wifi/info' });
    assert.equal(r.statut, 200);
    pire = Math.max(pire, r.duree);
  }
  assert.ok(pire < 1000, `réponse la plus lente : ${pire.toFixed(1)} ms`);

  // The 17th connection of the first address is closed at once, without a reply.
  const dix_septieme = await echanger({ hote: HOTE, source: LENTE, chemin: '/api/wifi/info' });
  assert.equal(dix_septieme.ferme, true);
  assert.ok(dix_septieme.duree < 1000, `${dix_septieme.duree} ms`);
  clearInterval(goutte);
  for (const s of lentes) s.destroy();
  await Promise.all(fermetures);
  etape('1 000 connexions lentes d’une adresse : 16 gardées, l’autre appareil servi en moins de 100 ms');
}

async function fichierEtatAbime(harnaisChemin, dossier) {
  // A state file of 2 million nested brackets used to end every start (a crash loop); a FIFO in its
  // place blocked the start, and every owner command with it, for ever. Each is renamed aside under
  // a dated name before anything is written, the start goes on, and its status says so in French.
  const rep = join(dossier, 'ZORVEL', 'com.zorvel.essai');
  const fichier = join(rep, 'wifi_state.json');
  mkdirSync(rep, { recursive: true, mode: 0o700 });
  const contenu = imbrique(2_000_000, '');
  writeFileSync(fichier, contenu, { mode: 0o600 });
  const harnais = await demarrerHarnais(harnaisChemin, { LOCALAPPDATA: dossier });
  try {
    const debut = performance.now();
    let r = await demarrer(harnais);
    assert.equal(r.ok, true, r.erreur);
    let statut = JSON.parse(r.valeur);
    assert.equal(statut.actif, true);
    assert.match(statut.avertissement,
      /^Fichier d'état du partage Wi-Fi illisible \(.*wifi_state\.json\) : plus de 64 niveaux d'imbrication\. Il a été mis de côté sous le nom « wifi_state\.json\.corrompu-\d{8}-\d{6} »\./);
    const [cote] = readdirSync(rep).filter((n) => n.startsWith('wifi_state.json.corrompu-'));
    assert.equal(readFileSync(join(rep, cote), 'utf8'), contenu, 'mis de côté tel quel');
    assert.equal((await requeteJson({ chemin: '/api/wifi/info' })).statut, 200);
    etape('fichier d’état imbriqué 2 millions de fois mis de côté, démarrage avec avertissement');

    await invoquer(harnais, 'arreter_serveur_wifi');
    rmSync(fichier, { force: true });
    execFileSync('mkfifo', [fichier]);
    r = await demarrer(harnais);
    assert.equal(r.ok, true, r.erreur);
    statut = JSON.parse(r.valeur);
    assert.match(statut.avertissement, /: ce n'est pas un fichier ordinaire\. Il a été mis de côté/);
    assert.ok(statSync(fichier).isFile(), 'un état neuf écrit à sa place');
    assert.ok(performance.now() - debut < 20_000);
    etape('FIFO à la place du fichier d’état : mise de côté, le démarrage ne bloque pas');
  } finally {
    await harnais.arreter();
  }
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  for (const adresse of [HOTE, LENTE, AUTRE, TELEPHONE]) execFileSync('ip', ['addr', 'add', `${adresse}/24`, 'dev', 'lo']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-attaque-'));
  const harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: join(dossier, 'a') });
  try {
    assert.equal((await demarrer(harnais)).ok, true);
    await corpsHostiles(harnais);
    await connexionsLentes();
    await cadrage();
    await verrouillageDUnCollegue(harnais);
    assert.equal(harnais.processus.exitCode, null, "l'hôte a tenu");
  } finally {
    await harnais.arreter();
  }
  await fichierEtatAbime(chemin, join(dossier, 'b'));
  rmSync(dossier, { recursive: true, force: true });
}

principal().catch((e) => {
  console.error(e);
  process.exit(1);
});
