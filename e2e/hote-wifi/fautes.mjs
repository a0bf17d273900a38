// Devices on the club's Wi-Fi trying the LAN host's rights, joining, revocation and durability,
// through the native harness, with SIGKILL where a crash must lose nothing. Runs inside network and
// mount namespaces of its own (unshare -n -m): the host is reached on private addresses added to
// its loopback, and a full or read-only data folder is a small tmpfs mounted for the test. Prints
// "ok <case>" for each case passed; the first failed check ends it with status 1.
//
//   unshare -n -m node e2e/hote-wifi/fautes.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import dgram from 'node:dgram';
import assert from 'node:assert/strict';
import { demarrerHarnais, echangerJson, invoquer, invoquerBrut } from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const A = '10.47.0.2';
const B = '10.47.0.3';
const TABLE = 'membres_farnolt';
const PAQUET = 'com.zorvel.essai';
const etape = (nom) => console.log(`ok ${nom}`);
const REVOQUE = { erreur: 'Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.', ok: false, revoque: true };
const LECTURE = 'Rôle Lecteur : accès strictement en lecture seule.';
const EXPIREE = 'Demande expirée : saisissez à nouveau un code à 6 chiffres.';

const maintenant = Date.now();
const compte = (id, identifiant, role, plus = {}) => ({
  id, identifiant, nom_complet: `Nom ${identifiant}`, role, actif: true, sel_hex: '00', pin_hash_hex: `pin-${identifiant}`, ...plus,
});
const invitation = (code, collaborateur_id, plus = {}) => ({
  code, collaborateur_id, statut: 'active', expire_le_ms: maintenant + 900_000, ...plus,
});
function snapshotDeBase() {
  return {
    identifiant_paquet: PAQUET,
    structure: { nomOrganisme: 'Club Ndiaye' },
    comptes: [
      compte('c1', 'awa', 'gestionnaire'),
      compte('c2', 'lecteur1', 'Lecteur'),
      compte('c3', 'lecteur2', 'LECTEUR '),
      compte('c4', 'lecteur3', ''),
      compte('c5', 'lecteur4', 'observateur'),
      compte('c6', 'dieyna', 'operateur', { express_wifi: true }),
      compte('c7', 'bakary', 'gestionnaire', { premier_acces: true }),
      compte('c8', 'fatou', 'operateur', { express_wifi: true }),
    ],
    invitations: [
      invitation('222222', 'c6', { express: true }),
      // Two accounts' invitations carrying one code.
      invitation('333333', 'c6', { express: true }),
      invitation('333333', 'c8', { express: true }),
      invitation('444444', 'c7'),
      invitation('555555', 'c6', { statut: 'consommee' }),
    ],
    tables: {
      [TABLE]: [{ id: 'm1', nom: 'Diallo', version_enregistrement: 1 }, { id: 'm2', nom: 'Sow', version_enregistrement: 1 }],
      evenements_farnolt: [{ id: 'e1', nom: 'Réunion' }],
    },
    tombstones: [{ table: TABLE, id: 'm9', deleted_at: '2026-01-01T00:00:00.000Z', deleted_by: 'awa' }],
  };
}

const requete = (source, options) => echangerJson({ hote: HOTE, source, ...options });
const post = (source, chemin, corps, jeton) => requete(source, { methode: 'POST', chemin, corps: JSON.stringify(corps), jeton });
const get = (source, chemin, jeton) => requete(source, { chemin, jeton });
const connecter = async (source, identifiant, plus = {}) => {
  const r = await post(source, '/api/wifi/login', { identifiant, pin_hash_hex: `pin-${identifiant}`, ...plus });
  assert.equal(r.statut, 200, `${identifiant} : ${JSON.stringify(r.corps)}`);
  return r.corps.token;
};
const upsert = (op, id = 'm1', table = TABLE) => ({ type: 'upsert', table, op_uuid: op, record: { id, nom: op } });
const suppression = (op, id = 'm2') => ({ type: 'delete', table: TABLE, op_uuid: op, id });

/** Joins with an express code from `source`; the owner accepts; returns {id, token, secret}. */
async function rejoindreExpress(harnais, source, code) {
  const r = await post(source, '/api/wifi/rejoindre', { code, device_label: `Appareil ${source}` });
  assert.equal(r.statut, 200, JSON.stringify(r.corps));
  const id = r.corps.demande_id;
  await invoquer(harnais, 'decider_demande_wifi', { demandeId: id, accepter: true });
  const s = await get(source, `/api/wifi/statut-demande?demande_id=${id}`);
  assert.equal(s.statut, 200, JSON.stringify(s.corps));
  return { id, token: s.corps.token, secret: s.corps.reconnect_secret };
}

async function roles() {
  for (const identifiant of ['lecteur1', 'lecteur2', 'lecteur3', 'lecteur4']) {
    const jeton = await connecter(A, identifiant);
    for (const corps of [upsert(`op-${identifiant}`), suppression(`op-s-${identifiant}`)]) {
      const r = await post(A, '/api/wifi/mutate', corps, jeton);
      assert.equal(r.statut, 403, `${identifiant} ${corps.type}`);
      assert.deepEqual(r.corps, { erreur: LECTURE, ok: false });
    }
  }
  etape('rôles inconnus : lecteurs, 403 en écriture et en suppression');
}

async function revocation(harnais) {
  const { token, secret } = await rejoindreExpress(harnais, A, '222222');
  const reconnexion = () => post(A, '/api/wifi/reconnexion', { identifiant: 'dieyna', reconnect_secret: secret });
  assert.equal((await reconnexion()).statut, 200);
  await invoquer(harnais, 'revoquer_session_wifi', { token });
  for (let i = 0; i < 3; i++) {
    const r = await reconnexion();
    assert.equal(r.statut, 401);
    assert.deepEqual(r.corps, REVOQUE);
  }
  // The owner pulls the new secret and pushes it back: still refused.
  const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
  const snap = snapshotDeBase();
  snap.comptes = tirage.comptes_maj;
  await invoquer(harnais, 'maj_snapshot_wifi', { snapshotJson: JSON.stringify(snap) });
  assert.deepEqual((await reconnexion()).corps, REVOQUE);
  etape('appareil révoqué : son secret refusé, même rapporté par le snapshot');
}

async function desactivation(harnais) {
  const jeton = await connecter(A, 'bakary', { nouveau_sel_hex: 'ab', nouveau_pin_hash_hex: 'pin-neuf', nouveau_mdp_hash_hex: 'mdp-neuf' });
  const awa = await connecter(B, 'awa');
  // The host now holds a change of its own (bakary's new credentials): the owner deactivates awa
  // and makes bakary a reader before pulling.
  const snap = snapshotDeBase();
  snap.comptes = snap.comptes.map((c) => (c.id === 'c1' ? { ...c, actif: false } : c.id === 'c7' ? { ...c, role: 'lecteur' } : c));
  await invoquer(harnais, 'maj_snapshot_wifi', { snapshotJson: JSON.stringify(snap) });
  let r = await get(B, '/api/wifi/snapshot', awa);
  assert.equal(r.statut, 401);
  assert.equal(r.corps.erreur, 'Session révoquée par le Propriétaire.');
  r = await post(A, '/api/wifi/mutate', suppression('op-bakary'), jeton);
  assert.equal(r.statut, 403);
  assert.equal(r.corps.erreur, LECTURE);
  // Its new credentials stay on the host until pulled.
  assert.equal((await post(A, '/api/wifi/login', { identifiant: 'bakary', pin_hash_hex: 'pin-neuf', mot_de_passe_hash_hex: 'mdp-neuf' })).statut, 200);
  await invoquer(harnais, 'tirer_mutations_wifi');
  etape('désactivation et rôle du patron appliqués sans attendre le tirage');
}

async function codeExpressPrisParUnAutre(harnais) {
  let r = await post(A, '/api/wifi/rejoindre', { code: '333333', device_label: 'Tablette de Dieyna' });
  const id = r.corps.demande_id;
  r = await post(B, '/api/wifi/rejoindre', { code: '333333', device_label: 'Intrus' });
  assert.equal(r.statut, 409);
  assert.deepEqual(r.corps, { erreur: 'Ce code est déjà utilisé par un autre appareil.', ok: false });
  r = await post(A, '/api/wifi/rejoindre', { code: '333333', device_label: 'Tablette de Dieyna' });
  assert.equal(r.corps.demande_id, id, 'a reload gets its own request back');
  const demandes = (await invoquer(harnais, 'etat_serveur_wifi')).demandes.filter((d) => d.id === id);
  assert.equal(demandes[0].device_label, 'Tablette de Dieyna');
  await invoquer(harnais, 'decider_demande_wifi', { demandeId: id, accepter: true });
  r = await get(B, `/api/wifi/statut-demande?demande_id=${id}`);
  assert.equal(r.statut, 404);
  assert.equal(r.corps.token, undefined);
  r = await get(A, `/api/wifi/statut-demande?demande_id=${id}`);
  assert.equal(r.corps.statut, 'acceptee');
  await invoquer(harnais, 'revoquer_session_wifi', { token: r.corps.token });
  r = await get(A, `/api/wifi/statut-demande?demande_id=${id}`);
  assert.equal(r.statut, 404);
  assert.deepEqual(r.corps, { erreur: EXPIREE, ok: false });
  etape('code express : lié à l’appareil qui l’a présenté, 409 pour un autre, plus de jeton après révocation');

  // The same code's other invitation (fatou's) was not used up by this acceptance.
  r = await post(B, '/api/wifi/rejoindre', { code: '333333', device_label: 'Téléphone de Fatou' });
  assert.equal(r.statut, 200, JSON.stringify(r.corps));
  assert.equal(r.corps.identifiant, 'fatou');
  etape('deux invitations du même code : l’acceptation consomme seulement la sienne');
}

async function decouverte() {
  const socket = dgram.createSocket('udp4');
  await new Promise((r) => socket.bind(0, HOTE, r));
  const recues = [];
  socket.on('message', (m) => recues.push(m.toString('utf8')));
  const demander = async (code, n = 1) => {
    recues.length = 0;
    for (let i = 0; i < n; i++) socket.send(`ZORVEL_DISCOVER|${PAQUET}|${code}`, 47821, HOTE);
    await new Promise((r) => setTimeout(r, 400));
    return recues.length;
  };
  assert.equal(await demander('444444'), 1, 'an active code is confirmed');
  assert.equal(await demander('555555'), 0, 'a used code is not');
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(await demander('444444', 40), 20, 'at most 20 a second from one address');
  socket.close();
  etape('découverte : codes actifs seulement, 20 questions par seconde et par adresse');
}

async function durabilite(dossier) {
  // The data folder on a tiny file system of its own.
  mkdirSync(dossier, { recursive: true });
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=512k,mode=0700', 'tmpfs', dossier]);
  let harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
  try {
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshotDeBase()) });
    const jeton = await connecter(A, 'awa');
    assert.equal((await post(A, '/api/wifi/mutate', upsert('op-avant'), jeton)).statut, 200);

    // Disk full, then read-only: no acknowledgement, nothing kept.
    const bouchon = join(dossier, 'bouchon');
    try { execFileSync('dd', ['if=/dev/zero', `of=${bouchon}`, 'bs=4k', 'count=1000'], { stdio: 'ignore' }); } catch { /* full */ }
    for (const [nom, texte] of [['plein', 'No space left on device (os error 28)'], ['lecture seule', 'Read-only file system (os error 30)']]) {
      if (nom === 'lecture seule') {
        rmSync(bouchon);
        execFileSync('mount', ['-o', 'remount,ro', dossier]);
      }
      // Large enough to need new blocks, where a few bytes would still fit in the journal's last one.
      const r = await post(A, '/api/wifi/mutate', { ...upsert(`op-${nom}`, 'm2'), record: { id: 'm2', nom: 'x'.repeat(20_000) } }, jeton);
      assert.equal(r.statut, 503, nom);
      assert.deepEqual(r.corps, { erreur: `Enregistrement impossible sur le poste du patron : ${texte}`, ok: false }, nom);
      const s = await get(A, '/api/wifi/snapshot', jeton);
      assert.equal(s.corps.tables[TABLE].find((l) => l.id === 'm2').nom, 'Sow', `${nom} : gardée en mémoire`);
      // The pull writes nothing: it hands over what waits. Confirming it needs the disk: refused, so
      // the same entries are handed over again.
      const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
      assert.ok(tirage.jusqua > 0, nom);
      const confirmation = await invoquerBrut(harnais, 'confirmer_mutations_wifi', {
        jusqua: tirage.jusqua, comptesGen: tirage.comptes_gen, invitationsGen: tirage.invitations_gen,
      });
      assert.equal(confirmation.ok, false, nom);
      assert.equal(confirmation.erreur, `Enregistrement impossible sur le poste du patron : ${texte}`);
      assert.deepEqual((await invoquer(harnais, 'tirer_mutations_wifi')).mutations, tirage.mutations, nom);
    }
    execFileSync('mount', ['-o', 'remount,rw', dossier]);
    etape('disque plein puis lecture seule : 503 en français, rien gardé, confirmation refusée');

    // The host's own changes and the pending log across SIGKILL.
    const bakary = await connecter(A, 'bakary', { code_invite: '444444', nouveau_sel_hex: 'ab', nouveau_pin_hash_hex: 'pin-neuf', nouveau_mdp_hash_hex: 'mdp-neuf' });
    assert.ok(bakary);
    const express = await rejoindreExpress(harnais, B, '222222');
    assert.equal((await post(A, '/api/wifi/mutate', suppression('op-suppr', 'm2'), jeton)).statut, 200);
    assert.equal((await post(A, '/api/wifi/mutate', upsert('op-m9', 'm9'), jeton)).statut, 200);
    assert.equal((await post(A, '/api/wifi/mutate', upsert('op-evt', 'e2', 'evenements_farnolt'), jeton)).statut, 200);
    const avant = (await get(A, '/api/wifi/snapshot', jeton)).corps.tombstones;
    await harnais.arreter('SIGKILL');

    // A device that polled for ten minutes without any other write since: the files hold its
    // session with an old activity.
    const fichier = join(dossier, 'ZORVEL', PAQUET, 'wifi_state.json');
    const vieillir = (s) => (s?.token === jeton ? { ...s, derniere_activite_ms: Date.now() - 600_000 } : s);
    const etat = JSON.parse(readFileSync(fichier, 'utf8'));
    etat.sessions = etat.sessions.map(vieillir);
    writeFileSync(fichier, JSON.stringify(etat));
    const journal = `${fichier.slice(0, -'.json'.length)}.journal`;
    const lignes = readFileSync(journal, 'utf8').split('\n').map((l) => (l ? JSON.stringify({ ...JSON.parse(l), ...(JSON.parse(l).session ? { session: vieillir(JSON.parse(l).session) } : {}) }) : l));
    writeFileSync(journal, lignes.join('\n'));

    harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
    const sansEvenements = snapshotDeBase();
    delete sansEvenements.tables.evenements_farnolt;  // the owner no longer shares that table
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(sansEvenements) });
    let r = await get(A, '/api/wifi/snapshot', jeton);
    assert.equal(r.statut, 200, `redémarrage : ${JSON.stringify(r.corps)}`);
    assert.deepEqual(r.corps.tombstones, avant.filter((t) => t.table === TABLE));
    assert.equal(r.corps.tables.evenements_farnolt, undefined);
    r = await post(A, '/api/wifi/mutate', upsert('op-evt-2', 'e3', 'evenements_farnolt'), jeton);
    assert.equal(r.statut, 403);
    assert.equal(r.corps.erreur, 'Table non autorisée.');
    etape('rejeu après SIGKILL : tombstones exactes, table retirée non recréée, appareil actif toujours connecté');

    r = await post(A, '/api/wifi/login', { identifiant: 'bakary', pin_hash_hex: 'pin-neuf', mot_de_passe_hash_hex: 'mdp-neuf' });
    assert.equal(r.statut, 200, 'the new PIN of the first access');
    r = await post(A, '/api/wifi/login', { identifiant: 'bakary', pin_hash_hex: 'pin-bakary' });
    assert.equal(r.statut, 401, 'the temporary PIN no longer opens anything');
    r = await post(B, '/api/wifi/rejoindre', { code: '444444' });
    assert.equal(r.statut, 400);
    assert.equal(r.corps.erreur, 'Cette invitation a déjà été utilisée.');
    r = await post(B, '/api/wifi/reconnexion', { identifiant: 'dieyna', reconnect_secret: express.secret });
    assert.equal(r.statut, 200, JSON.stringify(r.corps));
    const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
    assert.deepEqual(tirage.mutations.map((m) => m.op_uuid), ['op-avant', 'op-suppr', 'op-m9', 'op-evt']);
    etape('changements de l’hôte gardés après SIGKILL : nouveau PIN, code consommé, secret express');
  } finally {
    await harnais.arreter();
  }
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  for (const adresse of [HOTE, A, B]) execFileSync('ip', ['addr', 'add', `${adresse}/24`, 'dev', 'lo']);
  execFileSync('mount', ['--make-rprivate', '/']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-fautes-'));
  try {
    const harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: join(dossier, 'a') });
    try {
      await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshotDeBase()) });
      await roles();
      await revocation(harnais);
      await desactivation(harnais);
      await codeExpressPrisParUnAutre(harnais);
      await decouverte();
    } finally {
      await harnais.arreter();
    }
    await durabilite(join(dossier, 'b'));
  } finally {
    try { execFileSync('umount', [join(dossier, 'b')]); } catch { /* not mounted */ }
    rmSync(dossier, { recursive: true, force: true });
  }
}

principal().catch((e) => {
  console.error(e);
  process.exit(1);
});
