// Replies the kernel would go on sending after the host let them go, against the LAN host through the
// native harness: readers of one of the page's own files (no session needed) that acknowledge 256
// bytes a second, and a reader that stops reading. No connection outlives its reply's time, in the
// host or in the kernel: each is reset then, and nothing is left sending on its own. And however many
// read the page's largest file slowly, the host holds one copy of it. Run inside a
// network namespace of its own (unshare -n); prints "ok <step>" for each step passed; the first
// failed check ends it with status 1.
//
//   unshare -n node e2e/hote-wifi/orphelines.mjs <path of zorvel-harness>
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import {
  adresseSuivante,
  ajouterAdresses,
  invoquer,
  jouerAvecHarnais,
  lecteurGoutte,
  lireAuRythme,
  socketsHote,
} from './outils-pair.mjs';

const chemin = process.argv[2];
const HOTE = '10.47.0.1';
const MUET = '10.47.0.2';
const PREMIER_LECTEUR = '10.48.0.1';
/// The host's pace for a reply's whole time: 5 s, plus its size at 32 KiB/s.
const DELAI_SANS_PROGRES_S = 5;
const DEBIT_MIN = 32 * 1024;
const etape = (nom) => console.log(`ok ${nom}`);

/**
 * The largest of the page's own script files under `plafond` bytes (under 512 KiB, the socket takes it
 * at once).
 */
function fichierDeLaPage(plafond = 512 * 1024) {
  const dossier = fileURLToPath(new URL('../../dist/assets/', import.meta.url));
  const fichiers = readdirSync(dossier)
    .filter((f) => f.endsWith('.js'))
    .map((f) => ({ nom: f, taille: statSync(join(dossier, f)).size }))
    .filter((f) => f.taille < plafond)
    .sort((a, b) => b.taille - a.taille);
  assert.ok(fichiers.length > 0 && fichiers[0].taille > 64 * 1024, 'un fichier de la page de plus de 64 Kio');
  return fichiers[0];
}

const rssMio = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

/**
 * 256 readers trickling the page's largest file hold one copy of it between them in the host, not
 * one each.
 */
async function uneCopiePourTous(harnais) {
  const fichier = fichierDeLaPage(Infinity);
  const chemin = `/assets/${fichier.nom}`;
  const premier = await lireAuRythme({ hote: HOTE, source: MUET, chemin, rythme: { debit: Infinity } });
  assert.equal(premier.corps.length, fichier.taille);
  const avant = rssMio(harnais.processus.pid);
  const lecteurs = [];
  for (let a = 0; a < 16; a++) {
    for (let i = 0; i < 16; i++) lecteurs.push(lecteurGoutte({ hote: HOTE, source: adresseSuivante(PREMIER_LECTEUR, a), chemin }));
  }
  await Promise.all(lecteurs.map((l) => l.debut));
  const pendant = rssMio(harnais.processus.pid);
  const enAttente = socketsHote().filter((s) => s.pair.startsWith('10.48.')).reduce((t, s) => t + s.envoiQ, 0);
  for (const l of lecteurs) l.arreter();
  assert.ok(pendant - avant < 32, `mémoire de l’hôte : ${avant.toFixed(0)} → ${pendant.toFixed(0)} Mio`);
  // Each socket holds at most its bounded send buffer, not the rest of the file.
  assert.ok(enAttente <= lecteurs.length * 320 * 1024, `octets en attente dans le noyau : ${enAttente}`);
  return `256 lecteurs au goutte-à-goutte du plus grand fichier de la page (${(fichier.taille / 1024).toFixed(0)} Kio) : l’hôte n’en tient qu’une copie, le noyau au plus un tampon d’envoi borné par lecteur`;
}

/**
 * Host-side sockets still holding bytes for their peer, or not yet closed (all but TIME-WAIT), towards
 * the addresses `pairs` accepts.
 */
const encoreOuvertes = (pairs) => socketsHote().filter((s) => s.etat !== 'TIME-WAIT' && pairs(s.pair));

/**
 * The devices' side of connections the host ended gently (CLOSE-WAIT: its end of stream arrived)
 * rather than by a reset, which leaves nothing on either side.
 */
const fermeesDoucement = (pairs) => socketsHote(47820, 'dport').filter((s) => s.etat === 'CLOSE-WAIT' && pairs(s.locale));

/** Waits until `condition()` holds, for `delai` ms at most. */
async function attendre(condition, delai, quoi) {
  const fin = performance.now() + delai;
  while (!condition()) {
    assert.ok(performance.now() < fin, quoi());
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function lecteursAuGoutteAGoutte() {
  const fichier = fichierDeLaPage();
  const tempsEntier = (DELAI_SANS_PROGRES_S + fichier.taille / DEBIT_MIN) * 1000;
  const debut = performance.now();
  const lecteurs = [];
  for (let a = 0; a < 4; a++) {
    for (let i = 0; i < 16; i++) {
      lecteurs.push(lecteurGoutte({ hote: HOTE, source: adresseSuivante(PREMIER_LECTEUR, a), chemin: `/assets/${fichier.nom}`, octets: 256 }));
    }
  }
  await Promise.all(lecteurs.map((l) => l.debut));
  // Past the reply's whole time (and a sweep of the host's loop), nothing of them is left on the host,
  // not even in the kernel; each reader learns of it by a reset.
  const siennes = (pair) => pair.startsWith('10.48.');
  await attendre(() => encoreOuvertes(siennes).length === 0, tempsEntier + 15_000,
    () => `après ${((performance.now() - debut) / 1000).toFixed(0)} s : ${JSON.stringify(encoreOuvertes(siennes).slice(0, 4))}… (${encoreOuvertes(siennes).length})`);
  const duree = performance.now() - debut;
  assert.ok(duree >= DELAI_SANS_PROGRES_S * 1000, `gardés ${duree.toFixed(0)} ms`);
  assert.deepEqual(fermeesDoucement(siennes), [], 'chacun réinitialisé, pas fermé doucement');
  for (const l of lecteurs) l.arreter();
  return `64 lecteurs d’un fichier de la page (${(fichier.taille / 1024).toFixed(0)} Kio) à 256 o/s : aucune connexion ni socket orpheline après le temps de leur réponse (${(tempsEntier / 1000).toFixed(0)} s), chacun réinitialisé`;
}

async function lecteurQuiSArrete() {
  const fichier = fichierDeLaPage();
  const rythme = { debit: 0 };  // reads nothing once its kernel's small buffer is full
  const lecture = lireAuRythme({ hote: HOTE, source: MUET, chemin: `/assets/${fichier.nom}`, rythme });
  const sienne = (pair) => pair === MUET;
  await attendre(() => encoreOuvertes(sienne).length === 1, 5_000, () => 'la réponse part');
  await attendre(() => encoreOuvertes(sienne).length === 0, (DELAI_SANS_PROGRES_S + 10) * 1000, () => JSON.stringify(encoreOuvertes(sienne)));
  assert.deepEqual(fermeesDoucement(sienne), [], 'réinitialisé, pas fermé doucement');
  rythme.debit = Infinity;
  const lu = await lecture;
  assert.ok(lu.corps.length < fichier.taille, `${lu.corps.length} octets reçus`);
  return 'un lecteur qui cesse de lire est réinitialisé à son échéance : aucune socket orpheline';
}

// The namespace's network, before the harness starts on its loopback.
execFileSync('ip', ['link', 'set', 'lo', 'up']);
// Small receive buffers: a reader that takes a few bytes acknowledges about as few.
execFileSync('sysctl', ['-qw', 'net.ipv4.tcp_rmem=4096 16384 16384']);
ajouterAdresses([HOTE, MUET], 24);
ajouterAdresses(Array.from({ length: 16 }, (_, a) => adresseSuivante(PREMIER_LECTEUR, a)));
jouerAvecHarnais(chemin, 'orphelines', async (harnais) => {
  await invoquer(harnais, 'demarrer_serveur_wifi', { port: 47820, snapshotJson: '{}' });
  for (const fait of await Promise.all([lecteurQuiSArrete(), lecteursAuGoutteAGoutte()])) etape(fait);
  etape(await uneCopiePourTous(harnais));
});
