// A hostile device on the club's Wi-Fi against the LAN host, through the native harness: bodies
// built to overflow the stack, a damaged state file, slow connections held open from one address
// while another device works. Run inside a network namespace of its own (unshare -n); the host is
// reached on private addresses added to its loopback. Prints "ok <step>" for each step passed; the
// first failed check ends it with status 1.
//
//   unshare -n node e2e/hote-wifi/attaque.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import net from 'node:net';
import assert from 'node:assert/strict';
import { demarrerHarnais, echanger, echangerJson, invoquer, invoquerBrut } from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const LENTE = '10.47.0.2';  // the device that holds connections open
const AUTRE = '10.47.0.3';  // a device that works meanwhile
const TABLE = 'membres_farnolt';
const etape = (nom) => console.log(`ok ${nom}`);

const snapshot = {
  identifiant_paquet: 'com.zorvel.essai',
  structure: { nomOrganisme: 'Club Ndiaye' },
  comptes: [{ id: 'c1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-awa' }],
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
  // About 4 MB of nested brackets, then an identifier nested 500,000 deep: both used to end the
  // process with a segmentation fault, the owner's window with it.
  let r = await requeteJson({ methode: 'POST', chemin: '/api/wifi/login', corps: imbrique(2_000_000, '') });
  assert.equal(r.statut, 400);
  assert.deepEqual(r.corps, trop);
  const objet = '{"a":'.repeat(500_000) + '1' + '}'.repeat(500_000);
  r = await requeteJson({ methode: 'POST', chemin: '/api/wifi/login', corps: `{"identifiant":${objet}}` });
  assert.equal(r.statut, 400);
  assert.deepEqual(r.corps, trop);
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

  // Meanwhile another device is answered within 100 ms, every time.
  let pire = 0;
  for (let i = 0; i < 50; i++) {
    const r = await requete({ chemin: '/api/wifi/info' });
    assert.equal(r.statut, 200);
    pire = Math.max(pire, r.duree);
  }
  assert.ok(pire < 100, `réponse la plus lente : ${pire.toFixed(1)} ms`);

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
  // A state file nested 10,000 deep: the start is refused with a French error and nothing on disk
  // is overwritten.
  const fichier = join(dossier, 'ZORVEL', 'com.zorvel.essai', 'wifi_state.json');
  mkdirSync(join(dossier, 'ZORVEL', 'com.zorvel.essai'), { recursive: true, mode: 0o700 });
  const contenu = `{"sessions":${imbrique(10_000, '')}}`;
  writeFileSync(fichier, contenu, { mode: 0o600 });
  const harnais = await demarrerHarnais(harnaisChemin, { LOCALAPPDATA: dossier });
  try {
    const refus = await demarrer(harnais);
    assert.equal(refus.ok, false);
    assert.match(refus.erreur, /^Fichier d'état du partage Wi-Fi illisible \(.*wifi_state\.json\) : plus de 64 niveaux d'imbrication\.$/);
    assert.equal(readFileSync(fichier, 'utf8'), contenu);
    assert.equal((await invoquer(harnais, 'etat_serveur_wifi')).actif, false);
    etape('fichier d’état imbriqué 10 000 fois refusé au démarrage, rien d’écrasé');
  } finally {
    await harnais.arreter();
  }
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  for (const adresse of [HOTE, LENTE, AUTRE]) execFileSync('ip', ['addr', 'add', `${adresse}/24`, 'dev', 'lo']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-attaque-'));
  const harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: join(dossier, 'a') });
  try {
    assert.equal((await demarrer(harnais)).ok, true);
    await corpsHostiles(harnais);
    await connexionsLentes();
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
