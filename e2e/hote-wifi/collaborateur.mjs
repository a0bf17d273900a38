// A scripted collaborator against the LAN host, run inside a network namespace of its own
// (unshare -n): it starts the harness, drives the owner's side through POST /invoke and talks to
// 127.0.0.1:47820 with curl as a collaborator's device would, hashing PINs with PBKDF2 as the page
// does. Prints "ok <step>" for each step passed; the first failed check ends it with status 1.
//
//   unshare -n node e2e/hote-wifi/collaborateur.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pbkdf2Sync } from 'node:crypto';
import assert from 'node:assert/strict';
import { demarrerHarnais, invoquer as invoquerCommande } from './outils-pair.mjs';

const HOTE = 'http://127.0.0.1:47820';
const SEL = '00112233445566778899aabbccddeeff';
const TABLE = 'membres_farnolt';

// 600,000 iterations as the page uses; each hash is made once.
const empreintes = new Map();
function hacher(secret, sel = SEL) {
  const cle = `${sel}:${secret}`;
  if (!empreintes.has(cle))
    empreintes.set(cle, pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex'));
  return empreintes.get(cle);
}

/** `brut`: the body's very bytes, for what JSON.stringify cannot write (a number past 2^53, a cut body). */
function curl(methode, chemin, { corps, jeton, brut } = {}) {
  const args = ['-s', '-X', methode, '-w', '\n%{http_code}', '-H', 'Content-Type: application/json'];
  if (jeton) args.push('-H', `Authorization: Bearer ${jeton}`);
  if (corps !== undefined) args.push('--data-binary', JSON.stringify(corps));
  if (brut !== undefined) args.push('--data-binary', brut);
  const sortie = execFileSync('curl', [...args, `${HOTE}${chemin}`], { encoding: 'utf8' });
  const saut = sortie.lastIndexOf('\n');
  return { statut: Number(sortie.slice(saut + 1)), corps: JSON.parse(sortie.slice(0, saut)) };
}

let harnais;
const invoquer = (name, args) => invoquerCommande(harnais, name, args);
const etape = (nom) => console.log(`ok ${nom}`);

const maintenant = Date.now();
const compte = (id, identifiant, role, plus = {}) => ({
  id, identifiant, nom_complet: `Nom ${identifiant}`, role, actif: true, sel_hex: SEL,
  pin_hash_hex: hacher(`pin-${identifiant}`), ...plus,
});
const snapshot = {
  app_nom: 'ZORVEL',
  identifiant_paquet: 'com.zorvel.essai',
  structure: { nomOrganisme: 'Club Ndiaye' },
  comptes: [
    compte('c1', 'awa', 'gestionnaire', { mot_de_passe_hash_hex: hacher('motdepasse') }),
    compte('c2', 'bakary', 'operateur'),
    compte('c3', 'coumba', 'lecteur'),
    compte('c4', 'dieyna', 'operateur', { express_wifi: true }),
  ],
  invitations: [
    { code: '111111', collaborateur_id: 'c2', statut: 'active', expire_le_ms: maintenant + 900_000 },
    { code: '222222', collaborateur_id: 'c4', statut: 'active', express: true, expire_le_ms: maintenant + 900_000 },
    { code: '333333', collaborateur_id: 'c4', statut: 'active', express: true, expire_le_ms: maintenant + 900_000 },
    { code: '444444', collaborateur_id: 'c3', statut: 'active', expire_le_ms: maintenant - 1 },
  ],
  tables: { [TABLE]: [{ id: 'm1', nom: 'Diallo', version_enregistrement: 3 }], evenements_farnolt: [] },
  tombstones: [],
};

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-collab-'));
  try {
    harnais = await demarrerHarnais(process.argv[2], { LOCALAPPDATA: dossier });
    const etat = await invoquer('demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    assert.equal(etat.port, 47820);
    const info = curl('GET', '/api/wifi/info');
    assert.equal(info.corps.mode_principal, true);
    assert.equal(info.corps.structure_nom, 'Club Ndiaye');
    etape('info');

    // Salt, then log-in with hashes made from that salt.
    const sel = curl('GET', '/api/wifi/salt?identifiant=%20AWA%20');
    assert.deepEqual(sel.corps, { a_mot_de_passe: true, ok: true, premier_acces: false, sel_hex: SEL });
    const connexion = (identifiant, plus = {}) =>
      curl('POST', '/api/wifi/login', {
        corps: { identifiant, pin_hash_hex: hacher(`pin-${identifiant}`, sel.corps.sel_hex), device_label: 'Tél', ...plus },
      });
    assert.equal(connexion('awa').corps.erreur, 'Mot de passe incorrect.');
    const login = connexion('awa', { mot_de_passe_hash_hex: hacher('motdepasse') });
    assert.equal(login.statut, 200);
    assert.equal(login.corps.compte.pin_hash_hex, '');
    const jeton = login.corps.token;
    etape('sel et connexion');

    const snap = curl('GET', '/api/wifi/snapshot', { jeton });
    assert.equal(snap.statut, 200);
    assert.equal(snap.corps.tables[TABLE][0].version_enregistrement, 3);
    etape('snapshot');

    const upsert = (op, base, plus = {}) => ({
      type: 'upsert', table: TABLE, op_uuid: op, base_version: base, record: { id: 'm1', nom: op }, ...plus,
    });
    let r = curl('POST', '/api/wifi/mutate', { jeton, corps: upsert('op-1', 3) });
    assert.equal(r.statut, 200);
    assert.equal(r.corps.record.version_enregistrement, 4);
    r = curl('POST', '/api/wifi/mutate', { jeton, corps: upsert('op-2', 3) });
    assert.equal(r.statut, 409);
    assert.equal(r.corps.conflict, true);
    assert.equal(r.corps.current.version_enregistrement, 4);
    r = curl('POST', '/api/wifi/mutate', { jeton, corps: upsert('op-2', 3, { force: true }) });
    assert.equal(r.statut, 200);
    assert.equal(r.corps.record.version_enregistrement, 5);
    etape('versions 3 → 4, conflit 409, force → 5');

    // A body the JSON reader cannot read says so; a base no browser holds exactly is refused, and
    // never wraps the row's version round to 0.
    const illisible = curl('POST', '/api/wifi/mutate', {
      jeton,
      brut: `{"type":"upsert","table":"${TABLE}","op_uuid":"op-long","seq":${'9'.repeat(400)},"record":{"id":"m1"}}`,
    });
    assert.deepEqual(illisible, {
      statut: 400,
      corps: { erreur: "Modification illisible : son contenu n'est pas du JSON valide (syntaxe fautive ou nombre trop grand).", ok: false },
    });
    const geante = curl('POST', '/api/wifi/mutate', {
      jeton,
      brut: `{"type":"upsert","table":"${TABLE}","op_uuid":"op-geante","base_version":18446744073709551615,"record":{"id":"m1","nom":"x"}}`,
    });
    assert.deepEqual(geante, {
      statut: 400,
      corps: { erreur: 'Paramètres de mutation invalides (base_version).', invalide: 'base_version', ok: false },
    });
    assert.equal(curl('GET', '/api/wifi/snapshot', { jeton }).corps.tables[TABLE][0].version_enregistrement, 5);
    etape('corps illisible et version hors de portée d’un navigateur refusés');

    const lecteur = connexion('coumba').corps.token;
    r = curl('POST', '/api/wifi/mutate', { jeton: lecteur, corps: upsert('op-3', 5) });
    assert.equal(r.statut, 403);
    assert.equal(r.corps.erreur, 'Rôle Lecteur : accès strictement en lecture seule.');
    const operateur = connexion('bakary', { code_invite: '111111' }).corps.token;
    r = curl('POST', '/api/wifi/mutate', { jeton: operateur, corps: { type: 'delete', table: TABLE, op_uuid: 'op-4', id: 'm1' } });
    assert.equal(r.statut, 403);
    assert.equal(r.corps.erreur, 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.');
    r = curl('POST', '/api/wifi/mutate', { jeton, corps: { ...upsert('op-5', 0), table: 'comptes', record: { id: 'c9', role: 'proprietaire' } } });
    assert.equal(r.statut, 403);
    assert.equal(r.corps.erreur, 'Table non autorisée.');
    etape('lecteur, opérateur qui supprime et table comptes refusés');

    // Joining with an ordinary code: reserved, then used up by bakary's log-in above.
    r = curl('POST', '/api/wifi/rejoindre', { corps: { code: '111111' } });
    assert.equal(r.statut, 400);
    assert.equal(r.corps.erreur, 'Cette invitation a déjà été utilisée.');
    r = curl('POST', '/api/wifi/rejoindre', { corps: { code: '444444' } });
    assert.equal(r.statut, 400);
    assert.match(r.corps.erreur, /a expiré/);

    const deconnexion = curl('POST', '/api/wifi/logout', { jeton: lecteur });
    assert.deepEqual(deconnexion.corps, { ok: true });
    r = curl('GET', '/api/wifi/snapshot', { jeton: lecteur });
    assert.equal(r.statut, 401);
    assert.equal(r.corps.erreur, 'Session révoquée par le Propriétaire.');
    etape('déconnexion');

    const tirage = await invoquer('tirer_mutations_wifi');
    assert.deepEqual(tirage.mutations.map((m) => [m.op_uuid, m.utilisateur, m.record.version_enregistrement]), [
      ['op-1', 'awa', 4],
      ['op-2', 'awa', 5],
    ]);
    const statuts = Object.fromEntries(tirage.invitations_maj.map((i) => [i.code, i.statut]));
    assert.deepEqual(statuts, { 111111: 'consommee', 222222: 'active', 333333: 'active', 444444: 'expiree' });
    etape('tirage du propriétaire');

    // Express code from two devices: one request, accepted by the owner; its token reads the data.
    const a = curl('POST', '/api/wifi/rejoindre', { corps: { code: '222222', device_label: 'Tablette' } });
    const b = curl('POST', '/api/wifi/rejoindre', { corps: { code: ' 222222', device_label: 'Téléphone' } });
    assert.equal(a.corps.attente_approbation, true);
    assert.equal(b.corps.demande_id, a.corps.demande_id);
    const enAttente = (await invoquer('etat_serveur_wifi')).demandes;
    assert.equal(enAttente.length, 1);
    assert.equal(enAttente[0].device_label, 'Téléphone');
    const id = encodeURIComponent(a.corps.demande_id);
    assert.deepEqual(curl('GET', `/api/wifi/statut-demande?demande_id=${id}`).corps, { ok: true, statut: 'en_attente' });
    await invoquer('decider_demande_wifi', { demandeId: a.corps.demande_id, accepter: true });
    r = curl('GET', `/api/wifi/statut-demande?demande_id=${id}`);
    assert.equal(r.corps.statut, 'acceptee');
    assert.match(r.corps.reconnect_secret, /^[0-9a-f]{64}$/);
    assert.equal(curl('GET', '/api/wifi/snapshot', { jeton: r.corps.token }).statut, 200);
    const reco = curl('POST', '/api/wifi/reconnexion', { corps: { identifiant: 'DIEYNA', reconnect_secret: r.corps.reconnect_secret } });
    assert.equal(reco.statut, 200);
    etape('code express : une demande, acceptée, jeton valide, reconnexion');

    // A desktop collaborator restarted three times reconnects with its device identifier: the owner
    // sees one row for it, its newest session, and withdrawing that row withdraws all three. Pages
    // that gave no identifier keep a row each, as before.
    const tablette = 'ab'.repeat(16);
    const ouvertes = [];
    for (let i = 0; i < 3; i++) {
      const s = curl('POST', '/api/wifi/reconnexion', {
        corps: { identifiant: 'dieyna', reconnect_secret: r.corps.reconnect_secret, appareil: tablette, device_label: 'Poste de Dieyna' },
      });
      assert.equal(s.statut, 200);
      assert.equal(s.corps.seq_appareil, 0);
      ouvertes.push(s.corps.token);
    }
    const lignesDe = (liste) => liste.filter((s) => s.compte_id === 'c4').map((s) => s.token);
    const attendues = [r.corps.token, reco.corps.token, ouvertes[2]];
    assert.deepEqual(lignesDe((await invoquer('etat_serveur_wifi')).sessions), attendues);
    assert.deepEqual(lignesDe((await invoquer('tirer_mutations_wifi')).sessions), attendues);
    await invoquer('revoquer_session_wifi', { token: ouvertes[2] });
    for (const jetonTablette of ouvertes) assert.equal(curl('GET', '/api/wifi/snapshot', { jeton: jetonTablette }).statut, 401);
    assert.equal(curl('GET', '/api/wifi/snapshot', { jeton: reco.corps.token }).statut, 200);
    assert.deepEqual(lignesDe((await invoquer('etat_serveur_wifi')).sessions), attendues.slice(0, 2));
    etape('un poste redémarré trois fois : une ligne pour le patron, retirée entière');

    const c = curl('POST', '/api/wifi/rejoindre', { corps: { code: '333333' } });
    await invoquer('decider_demande_wifi', { demandeId: c.corps.demande_id, accepter: false });
    r = curl('GET', `/api/wifi/statut-demande?demande_id=${encodeURIComponent(c.corps.demande_id)}`);
    assert.equal(r.statut, 200);
    assert.equal(r.corps.ok, false);
    assert.equal(r.corps.statut, 'refusee');
    assert.equal(curl('POST', '/api/wifi/rejoindre', { corps: { code: '333333' } }).corps.erreur, 'Cette invitation a été annulée.');
    etape('demande refusée puis code annulé');

    // The application restarts on the same LOCALAPPDATA: the session and the op_uuids come back.
    await harnais.arreter();
    harnais = await demarrerHarnais(process.argv[2], { LOCALAPPDATA: dossier });
    await invoquer('demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    r = curl('GET', '/api/wifi/snapshot', { jeton });
    assert.equal(r.statut, 200);
    r = curl('POST', '/api/wifi/mutate', { jeton, corps: upsert('op-1', 3) });
    assert.deepEqual(r.corps.idempotent, true);
    assert.equal(curl('GET', '/api/wifi/snapshot', { jeton: lecteur }).corps.erreur, 'Session inconnue ou expirée.');
    etape('redémarrage : jeton encore valide, opération déjà appliquée');
  } finally {
    await harnais?.arreter();
    rmSync(dossier, { recursive: true, force: true });
  }
}

principal().catch((e) => {
  console.error(e);
  process.exit(1);
});
