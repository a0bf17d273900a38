// What the host's memory does across whole pushes of the owner's snapshot (a start, a restore, the
// owner's window reloaded: every table sent), from a shell of bench/lan.sh: pushes it `n` times, then
// reads the harness's memory every half second for 10 s. Prints one line of JSON: the resident memory
// right after the pushes and 10 s later, and the peak, in MiB.
//
//   node bench/lan/publications.mjs <harness URL> <file of the start command's JSON> <harness pid> [n, default 30]
import { readFileSync } from 'node:fs';

const [url, fichier, pid, n = '30'] = process.argv.slice(2);
const snapshot = JSON.parse(JSON.parse(readFileSync(fichier, 'utf8')).args.snapshotJson);
const memoire = () => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const lire = (cle) => Number(new RegExp(`${cle}:\\s+(\\d+)`).exec(status)[1]) / 1024;
  return { rss: lire('VmRSS'), pic: lire('VmHWM') };
};

const debut = performance.now();
for (let i = 0; i < Number(n); i++) {
  const jetons = Object.fromEntries(Object.keys(snapshot.tables).map((t) => [t, `entiere-${i}-${t}`]));
  const r = await fetch(`${url}/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'maj_snapshot_wifi', args: { snapshotJson: JSON.stringify({ ...snapshot, jetons_tables: jetons }) } }),
  });
  const reponse = await r.json();
  if (!reponse.ok) {
    console.error(`publication ${i + 1} : ${reponse.erreur}`);
    process.exit(1);
  }
}
const duree = performance.now() - debut;
const apres = memoire().rss;
let dixSecondes = apres;
for (let i = 0; i < 20; i++) {
  await new Promise((r) => setTimeout(r, 500));
  dixSecondes = memoire().rss;
}
console.log(JSON.stringify({ publications: Number(n), duree_ms: Math.round(duree), apres: Math.round(apres), dix_secondes: Math.round(dixSecondes), pic: Math.round(memoire().pic) }));
