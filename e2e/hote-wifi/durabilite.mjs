// Acknowledged writes survive a crash of the owner's application: sixteen devices write for five
// seconds, the harness is killed with SIGKILL in the middle of it, started again on the same data
// folder, and the owner's next pull must hold every op_uuid that got a 200, none twice. Run inside a
// network namespace of its own (unshare -n). Prints "ok <step>" for each step passed.
//
//   unshare -n node e2e/hote-wifi/durabilite.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { demarrerHarnais, echanger, echangerJson, invoquer } from './outils-pair.mjs';

const chemin = process.argv[2];
const TABLE = 'membres_farnolt';
const ECRIVAINS = 16;
const DUREE_MS = 5000;
const etape = (nom) => console.log(`ok ${nom}`);

const snapshot = {
  identifiant_paquet: 'com.zorvel.essai',
  comptes: [{ id: 'c1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: '00', pin_hash_hex: 'pin-awa' }],
  tables: { [TABLE]: Array.from({ length: 200 }, (_, i) => ({ id: `m${i}`, nom: `Fiche ${i}` })) },
  tombstones: [],
};

async function principal() {
  execFileSync('ip', ['link', 'set', 'lo', 'up']);
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-durabilite-'));
  let harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
  try {
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    const connexion = await echangerJson({
      methode: 'POST', chemin: '/api/wifi/login', corps: JSON.stringify({ identifiant: 'awa', pin_hash_hex: 'pin-awa' }),
    });
    assert.equal(connexion.statut, 200);
    const jeton = connexion.corps.token;

    const acquittees = [];
    const debut = performance.now();
    let tue = false;
    const ecrivain = async (n) => {
      for (let i = 0; performance.now() - debut < DUREE_MS; i++) {
        const op = `op-${n}-${i}`;
        const corps = i % 5 === 4
          ? { type: 'delete', table: TABLE, op_uuid: op, id: `m${(n * 31 + i) % 200}` }
          : { type: 'upsert', table: TABLE, op_uuid: op, record: { id: `m${(n * 17 + i) % 200}`, nom: op } };
        let r;
        try {
          r = await echanger({ methode: 'POST', chemin: '/api/wifi/mutate', jeton, corps: JSON.stringify(corps), delai: 3000 });
        } catch {
          if (tue) return;  // the host is gone: no answer, no acknowledgement
          throw new Error(`${op} : pas de réponse avant l'arrêt`);
        }
        if (r.ferme) {
          if (tue) return;
          throw new Error(`${op} : fermé sans réponse avant l'arrêt`);
        }
        if (r.statut === 200 && JSON.parse(r.corps).ok === true) acquittees.push(op);
        else if (!tue) throw new Error(`${op} : ${r.statut} ${r.corps}`);
      }
    };
    const tueur = new Promise((r) => setTimeout(async () => {
      tue = true;
      await harnais.arreter('SIGKILL');
      r();
    }, DUREE_MS / 2));
    await Promise.all([...Array.from({ length: ECRIVAINS }, (_, n) => ecrivain(n)), tueur]);
    assert.ok(acquittees.length > 50, `${acquittees.length} écritures acquittées seulement`);
    etape('16 écrivains, hôte tué par SIGKILL au milieu');

    harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
    const tirees = tirage.mutations.map((m) => m.op_uuid);
    assert.equal(new Set(tirees).size, tirees.length, 'une écriture tirée deux fois');
    const manquantes = acquittees.filter((op) => !tirees.includes(op));
    assert.deepEqual(manquantes, [], `${manquantes.length} écritures acquittées perdues sur ${acquittees.length}`);
    etape(`après redémarrage : les ${acquittees.length} écritures acquittées tirées, aucune deux fois`);

    // And once pulled, a restart hands none of them over again.
    await harnais.arreter('SIGKILL');
    harnais = await demarrerHarnais(chemin, { LOCALAPPDATA: dossier });
    await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshot) });
    assert.deepEqual((await invoquer(harnais, 'tirer_mutations_wifi')).mutations, []);
    etape('tirées une fois : rien de rendu après un nouveau redémarrage');
  } finally {
    await harnais.arreter();
    rmSync(dossier, { recursive: true, force: true });
  }
}

principal().catch((e) => {
  console.error(e);
  process.exit(1);
});
