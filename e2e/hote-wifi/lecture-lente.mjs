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
import assert from 'node:assert/strict';
import { demarrerHarnais, echangerJson, invoquer, lireAuRythme, longueurAnnoncee } from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const TELEPHONE = '10.47.0.2';  // reads steadily, slowly
const MUET = '10.47.0.3';       // stops reading once the reply has started
const TABLE = 'membres_farnolt';
const FICHES = 2200;  // about 2.4 MB
/// The rate the phone reads at: the copy takes it five times the host's 5 s write deadline, which it
/// keeps meeting only by what it acknowledges.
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

async function lectureLente() {
  const jeton = (await echangerJson({
    hote: HOTE, source: TELEPHONE, methode: 'POST', chemin: '/api/wifi/login',
    corps: JSON.stringify({ identifiant: 'awa', pin_hash_hex: 'pin-awa' }),
  })).corps.token;
  assert.ok(jeton);

  // The phone reads steadily; meanwhile another device asks for the same reply and reads nothing.
  let telephoneFini = false;
  const lireSnapshot = (source, rythme) => lireAuRythme({ hote: HOTE, source, chemin: '/api/wifi/snapshot', jeton, rythme });
  const telephone = lireSnapshot(TELEPHONE, { debit: DEBIT }).then((r) => {
    telephoneFini = true;
    return r;
  });
  const rythmeMuet = { debit: 0 };
  const muet = lireSnapshot(MUET, rythmeMuet);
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
