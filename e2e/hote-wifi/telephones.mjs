// Honest phones reading the owner's data at their link's pace while colleagues write and the owner
// pulls, confirms and pushes, against the LAN host through the native harness: every phone has a
// whole copy within two of its read-times of coming in, never goes longer than that without one,
// and no read of a phone is cut, against other phones, a reader's session reading again and again,
// or addresses that each hold a trickling reply. Run inside a network namespace of its own
// (unshare -n); the host is reached on private addresses added to its loopback. Prints "ok <case>"
// once the case holds, and each device's figures on the standard error; the first failed check ends
// it with status 1.
//
//   unshare -n node e2e/hote-wifi/telephones.mjs <path of zorvel-harness> <case> <records a table> <acceleration> <copies> [mesure]
//
// Cases, at the pace of real devices (acceleration 1):
//   file: 6 phones at 500 kB/s coming in one by one, 6 s apart;
//   melange: 8 phones coming in one by one, six at 600 kB/s and two at 300 kB/s;
//   session: one phone at 500 kB/s against 5 readers of a reader's session at 850 kB/s, each from an
//     address of its own, started 8 s apart and starting over at once when they finish;
//   reprises: the same phone against 5 such readers at 360 kB/s that start over every 5 s;
//   gouttes: two phones at 500 kB/s whose users save every 20 s (after each save the page reads
//     beside its beat's read, so the phone's address holds two replies at times) against 6
//     addresses each holding one reply that acknowledges about 2 KB/s, opened again once cut.
// Each phone reads as the page does: at its 4 s beat, when its last read has ended (a failed read is
// retried at the next beat, and after a whole copy the next read starts at the next beat); each read
// goes at the phone's rate. Two colleagues each write a row every 1 to 3 s, and every 2 s the owner
// pulls, confirms, and pushes the table the pulls named (its rows as the owner then has them),
// keeping the others on the host by their token, as the owner's window does: each write and push
// brings a new generation of the data. The acceleration multiplies the devices' rates and divides
// their times and the colleagues' (beat, arrivals, saves, writes): the same case with shorter reads,
// each still about a hundred generations long. The owner's 2 s and the readers' 5 s stay as they
// are: the one is the cost of a push, the other the time the host gives a reply before its pace
// counts.
// A case ends once every phone has read `copies` whole copies; without `mesure`, at the first read of
// a phone cut or the first phone past two read-times without a copy, with `mesure` once each phone
// has its copies or has had the time to read one more. With `mesure`, a read-time is the link's
// (the copy's size over the phone's rate). Without it (make test, on a machine shared with other
// tests), it is the longer of that and the time the phone's reads take on this machine (a read that
// ended whole, or the one under way at the pace it goes): a phone whose reads the machine slows
// down is given their time, and its reads are still never cut. Every copy a phone reads is parsed
// and must hold every record of every table. The benchmark bench/lan-telephones.sh plays the cases
// at full size.
import { execFileSync } from 'node:child_process';
import { Worker } from 'node:worker_threads';
import assert from 'node:assert/strict';
import {
  adresseSuivante,
  ajouterAdresses,
  croissanceMemoire,
  echangerJson,
  invoquer,
  jouerAvecHarnais,
  lecteurGoutte,
  lienAuRythme,
  lireSurLien,
  longueurAnnoncee,
} from './outils-pair.mjs';
import { TABLES, connecter as connecterClub, ligneClub, snapshotClub } from './club.mjs';

const [chemin, cas, ...reste] = process.argv.slice(2);
const [lignes, acceleration, copiesVoulues] = reste.slice(0, 3).map(Number);
const mesure = reste[3] === 'mesure';
const HOTE = '10.47.0.1';
const COLLEGUES = ['10.47.0.3', '10.47.0.4'];
const PREMIER_TELEPHONE = '10.47.1.1';
const PREMIER_LECTEUR = '10.47.2.1';
const PREMIERE_GOUTTE = '10.48.0.1';

const CAS = {
  file: { telephones: Array(6).fill(500_000) },
  melange: { telephones: [600_000, 600_000, 300_000, 600_000, 600_000, 300_000, 600_000, 600_000] },
  session: { telephones: [500_000], lecteurs: { nombre: 5, debit: 850_000 } },
  reprises: { telephones: [500_000], lecteurs: { nombre: 5, debit: 360_000, reprise: 5000 } },
  gouttes: { telephones: [500_000, 500_000], enregistrement: 20_000, gouttes: 6 },
};
/// The page's beat.
const BATTEMENT = 4000;
/// Between two phones coming in, and between two readers of the session starting (spread over
/// their reads, so that each holds another generation).
const ARRIVEES = 6000;
const DEPARTS_LECTEURS = 8000;

const plan = CAS[cas];
const duree = (ms) => ms / acceleration;
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
const secondes = (ms) => (ms / 1000).toFixed(1);
const mo = (octets) => (octets / 1e6).toFixed(1);
const connecter = (source, identifiant) => connecterClub(HOTE, source, identifiant);
let fini = false;

/** The first failure of a device's loop ends the case. */
let signalerEchec;
const echec = new Promise((_, refuser) => { signalerEchec = refuser; });
echec.catch(() => {});
const surveiller = (promesse) => { promesse.catch((e) => signalerEchec(e)); };

let ecritures = 0;
/** One record of `table` rewritten, from `source`: a new generation of the host's data. */
async function ecrire(jeton, source, table) {
  const n = ++ecritures;
  const i = n * 7919 % lignes;
  const r = await echangerJson({
    hote: HOTE, source, methode: 'POST', chemin: '/api/wifi/mutate', jeton,
    corps: JSON.stringify({ type: 'upsert', table, op_uuid: `op-${n}`, record: { ...ligneClub(table, i), nom: `Fiche ${i} revue (${n})` } }),
  });
  assert.equal(r.statut, 200, JSON.stringify(r.corps));
}

/** The colleagues fill in the members' list; the phones' users, the next table. */
const TABLE_COLLEGUES = TABLES[0];
const TABLE_TELEPHONES = TABLES[1];

async function collegue(jeton, source) {
  while (!fini) {
    await attendre(duree(1000 + Math.random() * 2000));
    if (!fini) await ecrire(jeton, source, TABLE_COLLEGUES);
  }
}

/**
 * The owner's window, once its start has given the host every table with a token each: pulls (again
 * while more wait), confirms, takes the entries into its own rows, then pushes the tables the pulls
 * named with a new token each, the others named by the token the host holds them by.
 */
async function proprietaire(harnais, donnees) {
  const { tables: lues, jetons_tables: jetons, ...commun } = donnees;
  const tables = new Map(TABLES.map((t) => [t, new Map(lues[t].map((l) => [l.id, l]))]));
  let numero = 0;
  while (!fini) {
    const tirees = new Set();
    for (;;) {
      const tirage = await invoquer(harnais, 'tirer_mutations_wifi');
      for (const m of tirage.mutations) {
        tirees.add(m.table);
        if (m.type === 'upsert') tables.get(m.table).set(m.record.id, m.record);
      }
      await invoquer(harnais, 'confirmer_mutations_wifi', {
        jusqua: tirage.jusqua ?? 0, comptesGen: tirage.comptes_gen ?? 0, invitationsGen: tirage.invitations_gen ?? 0,
      });
      if (!tirage.encore) break;
    }
    const envoyees = TABLES.filter((t) => tirees.has(t));
    if (envoyees.length > 0 && !fini) {
      const nouveaux = Object.fromEntries(envoyees.map((t) => [t, `jeton-${++numero}`]));
      const gardees = TABLES.filter((t) => !(t in nouveaux));
      await invoquer(harnais, 'maj_snapshot_wifi', {
        snapshotJson: JSON.stringify({
          ...commun,
          tables: Object.fromEntries(envoyees.map((t) => [t, [...tables.get(t).values()]])),
          jetons_tables: nouveaux,
          ...(gardees.length > 0 ? { tables_gardees: Object.fromEntries(gardees.map((t) => [t, jetons[t]])) } : {}),
        }),
      });
      Object.assign(jetons, nouveaux);
    }
    await attendre(2000);
  }
}

/** Parses each whole copy a phone read, off the loop that paces the links, and checks every record. */
const verificateur = new Worker(`
const { parentPort } = require('node:worker_threads');
parentPort.on('message', ({ id, octets, tables, lignes }) => {
  let erreur = null;
  try {
    const copie = JSON.parse(Buffer.from(octets).toString('utf8'));
    for (const table of tables) {
      const ids = new Set(copie.tables[table].map((l) => l.id));
      for (let i = 0; i < lignes; i++) if (!ids.has(table + '-' + i)) throw new Error(table + ' : fiche ' + i + ' absente');
    }
  } catch (e) {
    erreur = String(e.message ?? e);
  }
  parentPort.postMessage({ id, erreur });
});`, { eval: true });
const enAttente = new Map();
let verifications = 0;
verificateur.on('message', ({ id, erreur }) => {
  enAttente.get(id)(erreur);
  enAttente.delete(id);
});
function verifierCopie(nom, corps) {
  const id = ++verifications;
  const seul = corps.byteOffset === 0 && corps.length === corps.buffer.byteLength;
  const octets = seul ? corps.buffer : corps.buffer.slice(corps.byteOffset, corps.byteOffset + corps.length);
  return new Promise((accepter) => {
    enAttente.set(id, accepter);
    verificateur.postMessage({ id, octets, tables: TABLES, lignes }, [octets]);
  }).then((erreur) => assert.equal(erreur, null, `${nom} : copie illisible ou incomplète`));
}

/**
 * A phone that comes in now: logs in, reads at each beat while no beat's read runs, and, with
 * `enregistrement`, saves a record that often and then reads beside the beat's read.
 */
async function telephone({ nom, source, debit, tempsLecture, enregistrement }) {
  const t = { nom, debit, tempsLecture, arrivee: performance.now(), copies: [], coupures: [], refus: 0, lectures: 0, controles: [], durees: [], enCours: new Set() };
  const jeton = await connecter(source, nom);
  const { enCours } = t;
  const lire = () => {
    t.lectures++;
    const l = lireSurLien({ hote: HOTE, source, chemin: '/api/wifi/snapshot', jeton, lien: lienAuRythme(debit * acceleration) });
    enCours.add(l);
    const fin = l.fin.then((r) => {
      enCours.delete(l);
      if (fini) return;
      if (!/^HTTP\/1\.1 200 /.test(r.entetes)) {
        t.refus++;
        return;
      }
      const annonce = longueurAnnoncee(r.entetes);
      if (r.recus === annonce) {
        t.copies.push(performance.now());
        t.durees.push(r.duree);
        t.controles.push(verifierCopie(nom, r.corps));
      } else {
        t.coupures.push(r.recus / annonce);
      }
    });
    surveiller(fin);
    return fin;
  };
  let battement = null;
  const battre = () => {
    if (fini || battement) return;
    battement = lire().finally(() => { battement = null; });
  };
  battre();
  const minuteries = [setInterval(battre, duree(BATTEMENT))];
  let apresEnregistrement = null;
  if (enregistrement) {
    minuteries.push(setInterval(() => surveiller((async () => {
      if (fini) return;
      await ecrire(jeton, source, TABLE_TELEPHONES);
      if (!fini && !apresEnregistrement) apresEnregistrement = lire().finally(() => { apresEnregistrement = null; });
    })()), duree(enregistrement)));
  }
  t.arreter = () => {
    for (const m of minuteries) clearInterval(m);
    for (const l of enCours) l.arreter();
  };
  return t;
}

/** A reader of the reader's session, from its own address, that starts over as soon as it ends. */
async function lecteur(a, jeton, { debit, reprise }, compte, arrets) {
  const lien = lienAuRythme(debit * acceleration);
  await attendre(duree(a * DEPARTS_LECTEURS));
  while (!fini) {
    const l = lireSurLien({ hote: HOTE, source: adresseSuivante(PREMIER_LECTEUR, a), chemin: '/api/wifi/snapshot', jeton, lien, garder: false });
    arrets.add(l.arreter);
    let abandonnee = false;
    const minuterie = reprise ? setTimeout(() => { abandonnee = true; l.arreter(); }, reprise) : null;
    const r = await l.fin;
    clearTimeout(minuterie);
    arrets.delete(l.arreter);
    if (fini) break;
    if (!/^HTTP\/1\.1 200 /.test(r.entetes)) {
      compte.refus++;
      await attendre(duree(BATTEMENT));
    } else if (r.recus === longueurAnnoncee(r.entetes)) compte.entieres++;
    else if (abandonnee) compte.reprises++;
    else compte.coupees++;
  }
}

/**
 * An address holding one reply that acknowledges about 2 KB/s; opened again, after a write, once cut,
 * on a session logged in just before (one left idle for minutes would have expired).
 */
async function goutte(a, jetonCollegue, compte, arrets) {
  const source = adresseSuivante(PREMIERE_GOUTTE, a);
  while (!fini) {
    await ecrire(jetonCollegue, COLLEGUES[0], TABLE_COLLEGUES);
    const jeton = await connecter(source, 'lea');
    const g = lecteurGoutte({ hote: HOTE, source, chemin: '/api/wifi/snapshot', jeton, octets: 512, intervalle: 250 });
    compte.ouvertes++;
    arrets.add(g.arreter);
    await g.fin;
    arrets.delete(g.arreter);
    if (!fini) compte.coupees++;
  }
}

/**
 * A phone's read-time as the checks count it: the link's with `mesure`; otherwise the longer of that
 * and what its reads take on this machine (each whole read, and the one under way at its pace).
 */
function tempsLectureVu(t, maintenant) {
  if (mesure) return t.tempsLecture;
  let vu = Math.max(t.tempsLecture, ...t.durees);
  for (const l of t.enCours) {
    const { debut, recus, annonce } = l.avancement();
    if (recus > 0 && Number.isFinite(annonce)) vu = Math.max(vu, ((maintenant - debut) * annonce) / recus);
  }
  return vu;
}

const figures = (t, fin) => {
  const instants = [t.arrivee, ...t.copies, fin];
  const attentes = instants.slice(1).map((x, i) => x - instants[i]);
  return {
    premiere: t.copies.length > 0 ? t.copies[0] - t.arrivee : null,
    plusLongue: Math.max(...attentes),
  };
};

function bilan(telephones, fin, autres) {
  const lignesBilan = telephones.map((t) => {
    const { premiere, plusLongue } = figures(t, fin);
    // Where each read was cut: the first, then the range of the others.
    const pourcents = t.coupures.map((p) => Math.round(p * 100));
    const suite = pourcents.slice(1);
    const coupees = pourcents.length === 0 ? ''
      : `${pourcents[0]} %${suite.length > 0 ? `, puis de ${Math.min(...suite)} à ${Math.max(...suite)} %` : ''}`;
    const vu = tempsLectureVu(t, fin);
    const lecture = `lecture ${secondes(t.tempsLecture)} s${vu > t.tempsLecture ? `, ${secondes(vu)} s sur cette machine` : ''}`;
    return `  ${t.nom} (${t.debit / 1000} ko/s, ${lecture}) : première copie ${premiere === null ? 'aucune' : `${secondes(premiere)} s`}, ` +
      `plus longue attente ${secondes(plusLongue)} s, ${t.copies.length} copies en ${t.lectures} lectures, ` +
      `${t.coupures.length} coupées${coupees ? ` (${coupees})` : ''}, ${t.refus} refusées`;
  });
  return [...lignesBilan, ...autres].join('\n');
}

async function jouer(harnais) {
  const donnees = {
    ...snapshotClub(lignes, plan.telephones.map((_, i) => `tel${i + 1}`)),
    jetons_tables: Object.fromEntries(TABLES.map((t) => [t, `depart-${t}`])),
  };
  await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: JSON.stringify(donnees) });
  const jetonsCollegues = [await connecter(COLLEGUES[0], 'awa'), await connecter(COLLEGUES[1], 'bakary')];
  // The size of a copy, from one read at full speed, tells each phone's read-time.
  const essai = await lireSurLien({ hote: HOTE, source: COLLEGUES[0], chemin: '/api/wifi/snapshot', jeton: jetonsCollegues[0], lien: lienAuRythme(1e12) }).fin;
  const taille = essai.recus;
  for (const [jeton, source] of jetonsCollegues.map((j, i) => [j, COLLEGUES[i]])) surveiller(collegue(jeton, source));
  surveiller(proprietaire(harnais, donnees));

  const arrets = new Set();
  const lectrice = plan.lecteurs ? await connecter(PREMIER_LECTEUR, 'lea') : null;
  const lecteurs = { entieres: 0, coupees: 0, reprises: 0, refus: 0 };
  const gouttes = { ouvertes: 0, coupees: 0 };
  for (let a = 0; a < (plan.lecteurs?.nombre ?? 0); a++) surveiller(lecteur(a, lectrice, plan.lecteurs, lecteurs, arrets));
  for (let a = 0; a < (plan.gouttes ?? 0); a++) surveiller(goutte(a, jetonsCollegues[0], gouttes, arrets));

  const debut = performance.now();
  const telephones = [];
  let fin = 0;
  const croissance = await croissanceMemoire(harnais.processus.pid, async () => {
    const arrivees = (async () => {
      for (const [i, debit] of plan.telephones.entries()) {
        await attendre(duree(ARRIVEES));
        telephones.push(await telephone({
          nom: `tel${i + 1}`, source: adresseSuivante(PREMIER_TELEPHONE, i), debit,
          tempsLecture: (taille / (debit * acceleration)) * 1000, enregistrement: plan.enregistrement,
        }));
      }
    })();
    surveiller(arrivees);
    // Waits for every phone's copies, and checks at each turn what every phone has had so far.
    for (;;) {
      await Promise.race([attendre(50), echec]);
      const maintenant = performance.now();
      const tous = telephones.length === plan.telephones.length;
      let termines = 0;
      for (const t of telephones) {
        const depuis = maintenant - (t.copies.at(-1) ?? t.arrivee);
        const tempsLecture = tempsLectureVu(t, maintenant);
        if (!mesure) {
          assert.equal(t.coupures.length, 0, `${t.nom} : lecture coupée à ${(t.coupures[0] * 100).toFixed(0)} %\n${bilan(telephones, maintenant, [])}`);
          assert.ok(depuis <= 2 * tempsLecture, `${t.nom} : ${secondes(depuis)} s sans copie entière\n${bilan(telephones, maintenant, [])}`);
        }
        if (t.copies.length >= copiesVoulues || maintenant - t.arrivee > (copiesVoulues + 1) * tempsLecture) termines++;
      }
      if (tous && termines === telephones.length) break;
    }
    fin = performance.now();
  });
  fini = true;
  for (const t of telephones) t.arreter();
  for (const arreter of arrets) arreter();
  await Promise.all(telephones.flatMap((t) => t.controles));

  const autres = [];
  if (plan.lecteurs) autres.push(`  lecteurs de la session : ${lecteurs.entieres} copies entières, ${lecteurs.coupees} coupées, ${lecteurs.reprises} reprises, ${lecteurs.refus} refusées`);
  if (plan.gouttes) autres.push(`  lecteurs au goutte-à-goutte : ${gouttes.ouvertes} réponses ouvertes, ${gouttes.coupees} coupées`);
  autres.push(`  ${ecritures} écritures ; mémoire de l’hôte accrue d’au plus ${(croissance / 2 ** 20).toFixed(0)} Mio ; ${secondes(fin - debut)} s`);
  console.error(`${cas} (${lignes} fiches par table, copie de ${mo(taille)} Mo, accélération ${acceleration}) :\n${bilan(telephones, fin, autres)}`);
  for (const t of telephones) {
    const { premiere, plusLongue } = figures(t, fin);
    const tempsLecture = tempsLectureVu(t, fin);
    assert.equal(t.coupures.length, 0, `${t.nom} : ${t.coupures.length} lectures coupées`);
    assert.ok(premiere !== null && premiere <= 2 * tempsLecture, `${t.nom} : première copie entière après ${premiere === null ? 'jamais' : secondes(premiere)} s`);
    assert.ok(plusLongue <= 2 * tempsLecture, `${t.nom} : ${secondes(plusLongue)} s sans copie entière`);
  }
  const debits = [...new Set(plan.telephones)].map((d) => `${d / 1000}`).join(' et ');
  console.log(`ok ${cas} : ${plan.telephones.length} téléphone(s) à ${debits} ko/s (×${acceleration}), ${lignes} fiches par table, ` +
    `${copiesVoulues} copie(s) entière(s) chacun, aucune lecture coupée, jamais plus de deux temps de lecture sans copie entière`);
}

assert.ok(plan && lignes > 0 && acceleration > 0 && copiesVoulues > 0, `cas inconnu : ${process.argv.slice(3).join(' ')}`);
// The namespace's network, before the harness starts on its loopback.
execFileSync('ip', ['link', 'set', 'lo', 'up']);
// Small receive buffers: a reader that takes a few bytes acknowledges about as few, and sees at once
// that its reply was cut.
execFileSync('sysctl', ['-qw', 'net.ipv4.tcp_rmem=4096 16384 16384']);
ajouterAdresses([HOTE, ...COLLEGUES], 24);
ajouterAdresses([
  ...Array.from({ length: 8 }, (_, i) => adresseSuivante(PREMIER_TELEPHONE, i)),
  ...Array.from({ length: 5 }, (_, a) => adresseSuivante(PREMIER_LECTEUR, a)),
  ...Array.from({ length: 6 }, (_, a) => adresseSuivante(PREMIERE_GOUTTE, a)),
]);
jouerAvecHarnais(chemin, 'telephones', async (harnais) => {
  try {
    await Promise.race([jouer(harnais), echec]);
  } finally {
    fini = true;
    await verificateur.terminate();
  }
});
