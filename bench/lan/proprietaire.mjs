// The owner's front end as the benchmark stands it in, from a shell of bench/lan.sh: its cycle pulls
// the collaborators' changes (tirer_mutations_wifi), confirms them as written
// (confirmer_mutations_wifi), pulls again while more wait, then pushes the tables those changes
// named, keeping the others on the host by the token given with them (maj_snapshot_wifi), as the
// owner's cycle does; its first push carries every table. It starts again after 2 s, or at once when
// it had changes to take (a busy owner's cycle finds more waiting); an idle cycle pushes nothing but
// every fifteenth. Runs until it is sent SIGTERM, then prints its counts as one line of JSON. A
// command that fails ends it with status 1: the benchmark must not measure a host whose owner has
// stopped taking its changes.
//
//   node bench/lan/proprietaire.mjs <harness URL> <file of the start command's JSON>
import { readFileSync } from 'node:fs';

const [url, fichier] = process.argv.slice(2);
const snapshot = JSON.parse(JSON.parse(readFileSync(fichier, 'utf8')).args.snapshotJson);
const { tables, ...reste } = snapshot;
const compte = { cycles: 0, tirages: 0, entrees: 0, publications: 0, tables_envoyees: 0 };
let fin = false;
process.on('SIGTERM', () => {
  fin = true;
});

async function invoquer(name, args = {}) {
  const r = await fetch(`${url}/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, args }),
  });
  const reponse = await r.json();
  if (!reponse.ok) throw new Error(`${name} : ${reponse.erreur}`);
  return reponse.valeur === null ? null : JSON.parse(reponse.valeur);
}

/** Table → the token of the text the host holds. */
const jetons = {};
let numero = 0;

/** Pushes `envoyees` (every table when the host holds none of ours) and keeps the others. */
async function publier(envoyees) {
  const aEnvoyer = Object.keys(tables).filter((t) => envoyees.has(t) || !(t in jetons));
  const nouveaux = Object.fromEntries(aEnvoyer.map((t) => [t, `jeton-${++numero}`]));
  const gardees = Object.fromEntries(Object.keys(tables).filter((t) => !(t in nouveaux)).map((t) => [t, jetons[t]]));
  await invoquer('maj_snapshot_wifi', {
    snapshotJson: JSON.stringify({
      ...reste,
      tables: Object.fromEntries(aEnvoyer.map((t) => [t, tables[t]])),
      jetons_tables: nouveaux,
      ...(aEnvoyer.length < Object.keys(tables).length ? { tables_gardees: gardees } : {}),
    }),
  });
  Object.assign(jetons, nouveaux);
  compte.publications++;
  compte.tables_envoyees += aEnvoyer.length;
}

let sansPublication = 0;
async function cycle() {
  let entrees = 0;
  const tirees = new Set();
  for (;;) {
    const tirage = await invoquer('tirer_mutations_wifi');
    compte.tirages++;
    entrees += tirage.mutations.length;
    for (const m of tirage.mutations) tirees.add(m.table);
    await invoquer('confirmer_mutations_wifi', {
      jusqua: tirage.jusqua ?? 0,
      comptesGen: tirage.comptes_gen ?? 0,
      invitationsGen: tirage.invitations_gen ?? 0,
    });
    if (!tirage.encore) break;
  }
  if (entrees > 0 || compte.publications === 0 || ++sansPublication >= 15) {
    await publier(tirees);
    sansPublication = 0;
  }
  compte.entrees += entrees;
  compte.cycles++;
  return entrees;
}

try {
  while (!fin) {
    const entrees = await cycle();
    if (entrees === 0) await new Promise((r) => setTimeout(r, 2000));
  }
  console.log(JSON.stringify(compte));
} catch (e) {
  console.error(`propriétaire de mesure : ${e instanceof Error ? e.message : e}`);
  process.exit(1);
}
