// Every acknowledged change arrives exactly once: eight devices, each with its own account and
// device identifier, send numbered changes made by identity (base_op) for five seconds; the harness
// is killed with SIGKILL in the middle of it and started again on the same data folder. Each device
// then resends the change it had in flight; the owner pulls in two phases, crashes once between a
// pull and its confirmation, and must end up with every acknowledged change once, none twice. The
// rule of identity is checked over HTTP on the way. Run inside a network namespace of its own
// (unshare -n). Prints "ok <step>" for each step passed.
//
//   unshare -n node e2e/hote-wifi/durabilite.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { demarrerHarnais, echanger, echangerJson, invoquer } from './outils-pair.mjs';

const chemin = process.argv[2];
const TABLE = 'membres_farnolt';
const PAQUET = 'com.zorvel.essai';
const APPAREILS = 8;
const DUREE_MS = 5000;
const etape = (nom) => console.log(`ok ${nom}`);

const appareil = (n) => n.toString(16).padStart(32, '0');
const snapshot = {
  identifiant_paquet: PAQUET,
  comptes: Array.from({ length: APPAREILS }, (_, n) => ({
    id: `c${n}`, identifiant: `collab${n}`, role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: `pin-${n}`,
  })),
  tables: { [TABLE]: [{ id: 'm1', nom: 'Fiche', op_uuid: 'o-m1', version_enregistrement: 3 }] },
  tombstones: [],
};

const connecter = (n) => echangerJson({
  methode: 'POST', chemin: '/api/wifi/login',
  corps: JSON.stringify({ identifiant: `collab${n}`, pin_hash_hex: `pin-${n}`, appareil: appareil(n) }),
});
const muter = (jeton, corps) => echangerJson({ methode: 'POST', chemin: '/api/wifi/mutate', jeton, corps: JSON.stringify(corps) });

/**
 * One device's queue: creations (base_op null), edits of its last record (base_op the op_uuid it
 * got back), deletions now and then; every change numbered, sent one at a time, in order.
 */
function appareilEcrivain(n, jeton) {
  const d = { n, jeton, seq: 0, acquittees: [], enVol: null, derniere: null };
  let courante = null;  // {id, op} of the record last written
  d.suivante = () => {
    const seq = ++d.seq;
    const op = `op-${n}-${seq}`;
    if (!courante || seq % 3 === 0) {
      const id = `w${n}-${seq}`;
      return { seq, op, id, corps: { type: 'upsert', table: TABLE, op_uuid: op, seq, base_op: null, record: { id, nom: op } } };
    }
    if (seq % 6 === 5) {
      return { seq, op, id: courante.id, supprime: true, corps: { type: 'delete', table: TABLE, op_uuid: op, seq, base_op: courante.op, id: courante.id } };
    }
    return { seq, op, id: courante.id, corps: { type: 'upsert', table: TABLE, op_uuid: op, seq, base_op: courante.op, record: { id: courante.id, nom: op } } };
  };
  d.acquittee = (c) => {
    d.acquittees.push(c);
    d.derniere = c;
    courante = c.supprime ? null : { id: c.id, op: c.op };
  };
  return d;
}

/** Every pending entry, in two phases: each pull is pulled again before it is confirmed, and must be the same. */
async function toutTirer(harnais) {
  const entrees = [];
  for (let lots = 0; ; lots++) {
    const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
    assert.deepEqual(await invoquer(harnais, 'tirer_mutations_wifi'), tirage, 'un tirage sans confirmation ne change rien');
    assert.ok(tirage.mutations.length <= 1000);
    entrees.push(...tirage.mutations);
    const confirmation = await invoquer(harnais, 'confirmer_mutations_wifi', {
      jusqua: tirage.jusqua, comptesGen: tirage.comptes_gen, invitationsGen: tirage.invitations_gen,
    });
    assert.equal(confirmation.ok, true);
    if (!tirage.encore) return { entrees, lots: lots + 1 };
  }
}

/** What a start would read of the state file and its journal, for the keys checked here. */
function lireEtatDisque(dossier) {
  const fichier = join(dossier, 'ZORVEL', PAQUET, 'wifi_state.json');
  const etat = JSON.parse(readFileSync(fichier, 'utf8'));
  const journal = fichier.replace(/\.json$/, '.journal');
  const lignes = existsSync(journal) ? readFileSync(journal, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : [];
  for (const l of lignes.filter((l) => l.seq > etat.sequence)) {
    if (l.mutation) {
      etat.mutations.push(l.mutation);
      etat.numero = Math.max(etat.numero, l.mutation.numero);
    }
    if (l.appareil) {
      const parCompte = (etat.appareils[l.appareil.compte_id] ??= {});
      parCompte[l.appareil.appareil] = { seq: Math.max(parCompte[l.appareil.appareil]?.seq ?? 0, l.appareil.seq) };
    }
    if (l.confirmer) etat.mutations = etat.mutations.filter((m) => m.numero > l.confirmer.jusqua);
  }
  return etat;
}

async function regleDIdentite(jeton) {
  const conflit = 'Conflit de version : cette fiche a été modifiée ailleurs.';
  let r = await muter(jeton, { type: 'upsert', table: TABLE, op_uuid: 'id-1', base_op: 'o-m1', record: { id: 'm1', nom: 'vue' } });
  assert.equal(r.statut, 200, JSON.stringify(r.corps));
  r = await muter(jeton, { type: 'upsert', table: TABLE, op_uuid: 'id-2', base_op: 'o-m1', force: true, record: { id: 'm1', nom: 'ancienne' } });
  assert.equal(r.statut, 409);
  assert.deepEqual([r.corps.erreur, r.corps.current.op_uuid, r.corps.current.nom], [conflit, 'id-1', 'vue']);
  r = await muter(jeton, { type: 'delete', table: TABLE, op_uuid: 'id-3', base_op: 'o-m1', id: 'm1' });
  assert.deepEqual([r.statut, r.corps.erreur], [409, conflit]);
  r = await muter(jeton, { type: 'delete', table: TABLE, op_uuid: 'id-4', base_op: 'id-1', id: 'm1' });
  assert.equal(r.statut, 200);
  r = await muter(jeton, { type: 'upsert', table: TABLE, op_uuid: 'id-5', base_op: 'id-1', record: { id: 'm1', nom: 'revenue' } });
  assert.equal(r.statut, 409);
  assert.equal(r.corps.erreur, 'Conflit : cette fiche a été supprimée sur un autre appareil.');
  assert.equal(r.corps.current, null);
  assert.equal(r.corps.supprime.deleted_by, 'collab0');
  assert.match(r.corps.supprime.deleted_at, /^\d{4}-\d\d-\d\dT/);
  // The deletion's identity: a person's choice to bring the record back names it.
  assert.equal(r.corps.supprime.op_uuid, 'id-4');
  r = await muter(jeton, { type: 'upsert', table: TABLE, op_uuid: 'id-6', base_op: null, force: true, base_version: 4, record: { id: 'm1', nom: 'revenue' } });
  assert.deepEqual([r.statut, r.corps.supprime?.op_uuid], [409, 'id-4'], 'a creation forced over a deletion names none');
  r = await muter(jeton, { type: 'upsert', table: TABLE, op_uuid: 'id-7', base_op: 'id-4', force: true, base_version: 4, record: { id: 'm1', nom: 'revenue' } });
  assert.equal(r.statut, 200);
  assert.equal(r.corps.record.version_enregistrement, 5);
}

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-durabilite-'));
  const demarrer = async () => {
    const h = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
    await invoquer(h, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    return h;
  };
  let harnais = await demarrer();
  try {
    const appareils = [];
    for (let n = 0; n < APPAREILS; n++) {
      const r = await connecter(n);
      assert.equal(r.statut, 200);
      assert.equal(r.corps.seq_appareil, 0);
      appareils.push(appareilEcrivain(n, r.corps.token));
    }
    await regleDIdentite(appareils[0].jeton);
    etape('règle d’identité par HTTP : fiche déplacée ou supprimée en conflit, force seulement sur la suppression nommée');

    const debut = performance.now();
    let tue = false;
    const ecrire = async (d) => {
      while (performance.now() - debut < DUREE_MS) {
        const c = d.suivante();
        d.enVol = c;
        let r;
        try {
          r = await echanger({ methode: 'POST', chemin: '/api/wifi/mutate', jeton: d.jeton, corps: JSON.stringify(c.corps), delai: 3000 });
        } catch {
          if (tue) return;  // the host is gone: no answer, no acknowledgement
          throw new Error(`${c.op} : pas de réponse avant l'arrêt`);
        }
        if (r.ferme) {
          if (tue) return;
          throw new Error(`${c.op} : fermé sans réponse avant l'arrêt`);
        }
        if (r.statut === 200 && JSON.parse(r.corps).ok === true) {
          d.acquittee(c);
          d.enVol = null;
        } else if (!tue) throw new Error(`${c.op} : ${r.statut} ${r.corps}`);
      }
    };
    const tueur = new Promise((r) => setTimeout(async () => {
      tue = true;
      await harnais.arreter('SIGKILL');
      r();
    }, DUREE_MS / 2));
    await Promise.all([...appareils.map(ecrire), tueur]);
    const acquittees = appareils.flatMap((d) => d.acquittees.map((c) => c.op));
    assert.ok(acquittees.length > 100, `${acquittees.length} écritures acquittées seulement`);
    etape(`${APPAREILS} appareils, hôte tué par SIGKILL au milieu`);

    // The owner's application comes back. Its first pull is lost in a crash before its
    // confirmation: the next start hands the same entries over again, under the same numbers.
    harnais = await demarrer();
    const perdu = await invoquer(harnais, 'tirer_mutations_wifi');
    assert.ok(perdu.mutations.length > 0);
    await harnais.arreter('SIGKILL');
    harnais = await demarrer();
    const repris = await invoquer(harnais, 'tirer_mutations_wifi');
    assert.deepEqual(repris.mutations, perdu.mutations);
    const numeros = repris.mutations.map((m) => m.numero);
    assert.deepEqual(numeros, [...numeros].sort((a, b) => a - b));
    etape('tirage perdu dans un plantage du patron : mêmes entrées, mêmes numéros au démarrage suivant');

    // Each device logs in again, learns where its numbers stand, and resends what was in flight
    // (applied or not before the crash) and its last acknowledged change: nothing applied twice.
    for (const d of appareils) {
      const r = await connecter(d.n);
      const plus = d.derniere?.seq ?? 0;
      assert.ok(r.corps.seq_appareil >= plus && r.corps.seq_appareil <= d.seq, `${d.n} : ${r.corps.seq_appareil} hors de [${plus}, ${d.seq}]`);
      d.jeton = r.corps.token;
      if (d.derniere) assert.equal((await muter(d.jeton, d.derniere.corps)).corps.idempotent, true);
      if (d.enVol) {
        const renvoi = await muter(d.jeton, d.enVol.corps);
        assert.equal(renvoi.statut, 200, JSON.stringify(renvoi.corps));
        d.acquittee(d.enVol);
      }
    }
    const { entrees, lots } = await toutTirer(harnais);
    const tirees = entrees.map((m) => m.op_uuid);
    assert.equal(new Set(tirees).size, tirees.length, 'une écriture tirée deux fois');
    const attendues = appareils.flatMap((d) => d.acquittees.map((c) => c.op));
    const manquantes = attendues.filter((op) => !tirees.includes(op));
    assert.deepEqual(manquantes, [], `${manquantes.length} écritures acquittées perdues sur ${attendues.length}`);
    assert.ok(entrees.every((m) => 'base_op' in m && Number.isInteger(m.numero)));
    etape(`après redémarrage et renvois : chaque écriture acquittée tirée une fois (${lots} lot(s) confirmés)`);

    // Confirmed: a restart hands none of it over again, and numbers go on above the last one. On
    // disk: no pending entry, each device's highest number.
    const dernier = entrees.at(-1).numero;
    const disque = lireEtatDisque(dossier);
    assert.deepEqual(disque.mutations, []);
    for (const d of appareils) assert.equal(disque.appareils[`c${d.n}`][appareil(d.n)].seq, d.derniere.seq, `appareil ${d.n}`);
    await harnais.arreter('SIGKILL');
    harnais = await demarrer();
    const vide = await invoquer(harnais, 'tirer_mutations_wifi');
    assert.deepEqual([vide.mutations, vide.jusqua, vide.encore], [[], 0, false]);
    const d = appareils[1];
    const r = await connecter(d.n);
    assert.equal(r.corps.seq_appareil, d.derniere.seq);
    // A creation: this owner's snapshot never held the rows it confirmed.
    const seq = d.seq + 1;
    const creation = { type: 'upsert', table: TABLE, op_uuid: `op-${d.n}-${seq}`, seq, base_op: null, record: { id: `w${d.n}-${seq}` } };
    const reponse = await muter(r.corps.token, creation);
    assert.equal(reponse.statut, 200, JSON.stringify(reponse.corps));
    const suite = await invoquer(harnais, 'tirer_mutations_wifi');
    assert.deepEqual(suite.mutations.map((m) => [m.op_uuid, m.numero > dernier]), [[creation.op_uuid, true]]);
    etape('confirmées : rien de rendu après un nouveau redémarrage, numéros et compteurs des appareils repris du disque');
  } finally {
    await harnais.arreter();
    rmSync(dossier, { recursive: true, force: true });
  }
}

principal().catch((e) => {
  console.error(e);
  process.exit(1);
});
