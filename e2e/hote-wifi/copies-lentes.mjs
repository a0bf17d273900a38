// Readers that acknowledge only a trickle, each opened after a change of the owner's data, against
// the LAN host through the native harness: what the host holds for snapshot replies (its resident
// memory and memory files) grows by at most a fixed bound, while an honest phone reading at its own
// pace gets its whole copy, and reads and writes while trickling readers hold every place of the
// host. Run inside a network namespace of
// its own (unshare -n); the host is reached on private addresses added to its loopback. Prints
// "ok <step>" for each step passed; the first failed check ends it with status 1.
//
//   unshare -n node e2e/hote-wifi/copies-lentes.mjs <path of zorvel-harness> copies <records a table> <addresses> <readers an address> <phone's bytes a second>
//   unshare -n node e2e/hote-wifi/copies-lentes.mjs <path of zorvel-harness> places
//   unshare -n node e2e/hote-wifi/copies-lentes.mjs <path of zorvel-harness> operateur <records a table> <seconds>
// "places": 512 readers from 32 addresses hold every place of the host, 2,000 records a table.
// "operateur": an operator's session writes one row after another for that long, and after each
// write a reader's session opens a trickling read, from 16 addresses in turn.
// The benchmark bench/lan-lecteurs-lents.sh plays it with its own figures.
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import {
  adresseSuivante,
  ajouterAdresses,
  echangerJson,
  invoquer,
  jouerAvecHarnais,
  croissanceMemoire,
  lecteurGoutte,
  lireAuRythme,
  longueurAnnoncee,
} from './outils-pair.mjs';
import { TABLES, connecter as connecterClub, snapshotClub } from './club.mjs';

const [chemin, cas, ...chiffres] = process.argv.slice(2);
const HOTE = '10.47.0.1';
const TELEPHONE = '10.47.0.2';
const COLLEGUE = '10.47.0.3';
const PREMIERE_GOUTTE = '10.48.0.1';
/// The most the host may grow by for snapshot replies, whatever the readers do.
const BORNE = 256 * 2 ** 20;
const etape = (nom) => console.log(`ok ${nom}`);
const mio = (octets) => (octets / 2 ** 20).toFixed(0);

const connecter = (source, identifiant) => connecterClub(HOTE, source, identifiant);

let ecritures = 0;
/** A colleague's change: the host's data move to a new generation, and the next reply a new copy. */
async function ecrire(jeton, source = COLLEGUE) {
  const r = await echangerJson({
    hote: HOTE, source, methode: 'POST', chemin: '/api/wifi/mutate', jeton,
    corps: JSON.stringify({ type: 'upsert', table: TABLES[0], op_uuid: `op-${++ecritures}`, record: { id: `nouvelle-${ecritures}`, nom: 'Nouvelle' } }),
  });
  assert.equal(r.statut, 200, JSON.stringify(r.corps));
}

/** The honest phone's whole copy, read at `debit` bytes a second, checked to the last record. */
async function lectureEntiere(lecture, lignes) {
  const lu = await lecture;
  assert.match(lu.entetes, /^HTTP\/1\.1 200 OK\r\n/);
  assert.equal(lu.corps.length, longueurAnnoncee(lu.entetes), `le téléphone a reçu ${lu.corps.length} octets`);
  const copie = JSON.parse(lu.corps.toString('utf8'));
  for (const table of TABLES) assert.ok(copie.tables[table].length >= lignes, table);
  return lu;
}

/**
 * `adresses` × `parAdresse` trickling readers of the snapshot on a reader's session, each opened after
 * a colleague's change when `apresEcriture`, while the phone reads its copy at `debit`.
 */
async function lecteursLents(harnais, { lignes, adresses, parAdresse, debit, apresEcriture }) {
  const collegue = await connecter(COLLEGUE, 'awa');
  const lectrice = await connecter(PREMIERE_GOUTTE, 'lea');
  const telephone = await connecter(TELEPHONE, 'bakary');
  const gouttes = [];
  let lu;
  const pic = await croissanceMemoire(harnais.processus.pid, async (noter) => {
    const lecture = lireAuRythme({ hote: HOTE, source: TELEPHONE, chemin: '/api/wifi/snapshot', jeton: telephone, rythme: { debit }, delai: 120_000 });
    for (let a = 0; a < adresses; a++) {
      for (let i = 0; i < parAdresse; i++) {
        if (apresEcriture) await ecrire(collegue);
        const g = lecteurGoutte({ hote: HOTE, source: adresseSuivante(PREMIERE_GOUTTE, a), chemin: '/api/wifi/snapshot', jeton: lectrice });
        if (await g.debut.then(() => true, () => false)) gouttes.push(g);
        noter();
      }
    }
    lu = await lectureEntiere(lecture, lignes);
  });
  return { pic, lu, gouttes, telephone };
}

async function copies(harnais, lignes, adresses, parAdresse, debit) {
  const { pic, lu, gouttes } = await lecteursLents(harnais, { lignes, adresses, parAdresse, debit, apresEcriture: true });
  assert.ok(pic <= BORNE, `mémoire tenue en plus : ${mio(pic)} Mio`);
  for (const g of gouttes) g.arreter();
  const lecteurs = adresses * parAdresse;
  assert.equal(gouttes.length, lecteurs, 'chaque lecteur a reçu le début de sa réponse');
  etape(`${lignes} fiches par table, ${lecteurs} lecteurs au goutte-à-goutte depuis ${adresses} adresse(s), chacun après une écriture : mémoire de l’hôte accrue de ≤ ${mio(BORNE)} Mio (au plus ${mio(pic)} Mio) ; le téléphone à ${debit / 1000} ko/s reçoit ses ${(lu.corps.length / 1e6).toFixed(1)} Mo entiers`);
}

async function places(harnais) {
  const { pic, gouttes, telephone } = await lecteursLents(harnais, { lignes: 2000, adresses: 32, parAdresse: 16, debit: 300_000, apresEcriture: false });
  // Every place is held by a trickling reader: the phone still writes, and reads what it wrote.
  await ecrire(telephone, TELEPHONE);
  const relu = await lectureEntiere(
    lireAuRythme({ hote: HOTE, source: TELEPHONE, chemin: '/api/wifi/snapshot', jeton: telephone, rythme: { debit: 2_000_000 } }), 2000);
  assert.ok(JSON.parse(relu.corps.toString('utf8')).tables[TABLES[0]].some((f) => f.id === `nouvelle-${ecritures}`));
  const tenues = gouttes.filter((g) => !g.termine).length;
  assert.ok(tenues >= 500, `lecteurs encore servis : ${tenues}`);
  assert.ok(pic <= BORNE, `mémoire tenue en plus : ${mio(pic)} Mio`);
  for (const g of gouttes) g.arreter();
  etape(`512 lecteurs au goutte-à-goutte tiennent toutes les places : le téléphone lit sa copie entière à 300 ko/s, écrit et relit ; mémoire de l’hôte accrue d’au plus ${mio(pic)} Mio`);
}

/**
 * An operator's session writes one row after another for `secondes`; after each write, a reader's
 * session opens a trickling read from the next of 16 addresses (one that holds all its places is
 * refused). Meanwhile the phone reads its copy at 1 MB/s.
 */
async function operateur(harnais, lignes, secondes) {
  const operatrice = await connecter(COLLEGUE, 'bakary');
  const lectrice = await connecter(PREMIERE_GOUTTE, 'lea');
  const telephone = await connecter(TELEPHONE, 'bakary');
  const gouttes = [];
  let lu;
  const pic = await croissanceMemoire(harnais.processus.pid, async (noter) => {
    const lecture = lireAuRythme({ hote: HOTE, source: TELEPHONE, chemin: '/api/wifi/snapshot', jeton: telephone, rythme: { debit: 1_000_000 }, delai: 120_000 });
    const fin = performance.now() + secondes * 1000;
    for (let i = 0; performance.now() < fin; i++) {
      await ecrire(operatrice);
      gouttes.push(lecteurGoutte({ hote: HOTE, source: adresseSuivante(PREMIERE_GOUTTE, i % 16), chemin: '/api/wifi/snapshot', jeton: lectrice }));
      noter();
    }
    lu = await lecture;
  });
  for (const g of gouttes) g.arreter();
  // The memory first: a host that cuts the phone also tells how much it grew meanwhile.
  assert.ok(pic <= BORNE, `mémoire tenue en plus : ${mio(pic)} Mio après ${ecritures} écritures`);
  await lectureEntiere(lu, lignes);
  etape(`${lignes} fiches par table, ${ecritures} écritures en ${secondes} s, chacune suivie d’une lecture au goutte-à-goutte depuis 16 adresses : mémoire de l’hôte accrue de ≤ ${mio(BORNE)} Mio (au plus ${mio(pic)} Mio) ; le téléphone à 1000 ko/s reçoit ses ${(lu.corps.length / 1e6).toFixed(1)} Mo entiers`);
}

// The namespace's network, before the harness starts on its loopback.
execFileSync('ip', ['link', 'set', 'lo', 'up']);
// Small receive buffers: a reader that takes a few bytes acknowledges about as few.
execFileSync('sysctl', ['-qw', 'net.ipv4.tcp_rmem=4096 16384 16384']);
ajouterAdresses([HOTE, TELEPHONE, COLLEGUE], 24);
ajouterAdresses(Array.from({ length: 32 }, (_, a) => adresseSuivante(PREMIERE_GOUTTE, a)));
jouerAvecHarnais(chemin, 'copies-lentes', async (harnais) => {
  const [lignes, adresses, parAdresse, debit] = cas === 'places' ? [2000] : chiffres.map(Number);
  const connu = cas === 'places' || (cas === 'copies' && [lignes, adresses, parAdresse, debit].every((n) => n > 0)) ||
    (cas === 'operateur' && lignes > 0 && adresses > 0);
  assert.ok(connu, `cas inconnu : ${process.argv.slice(3).join(' ')}`);
  assert.ok(cas !== 'copies' || adresses <= 32, 'au plus 32 adresses de lecteurs');
  await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(snapshotClub(lignes)) });
  if (cas === 'copies') await copies(harnais, lignes, adresses, parAdresse, debit);
  else if (cas === 'operateur') await operateur(harnais, lignes, adresses);
  else await places(harnais);
});
