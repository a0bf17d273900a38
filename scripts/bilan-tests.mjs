// Reads what a test runner left behind and gives passed, failed and skipped counts for the closing
// line of scripts/test-all. A skipped test is named on the error output, so that a skip hidden behind
// a condition (a binary not built, a tool not installed) shows in the log.
//   node scripts/bilan-tests.mjs vitest <report.json>    Vitest's JSON report (unit or end-to-end)
//   node scripts/bilan-tests.mjs ctest <ctest.log>       ctest's console output
// prints "<passed> <failed> <skipped>"; an unreadable report counts as one failure.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/** Vitest's JSON report: a skipped, pending or to-do test is skipped; a file that could not load is a failure. */
export function lireVitest(texte) {
  const r = JSON.parse(texte);
  const sautes = [];
  let fichiersCasses = 0;
  for (const fichier of r.testResults ?? []) {
    const tests = fichier.assertionResults ?? [];
    // A file that throws before declaring a test has no test to fail: it counts once.
    if (fichier.status === 'failed' && !tests.some((t) => t.status === 'failed')) fichiersCasses++;
    for (const t of tests) {
      if (t.status === 'skipped' || t.status === 'pending' || t.status === 'todo') sautes.push(t.fullName ?? t.title);
    }
  }
  return { passes: r.numPassedTests, echecs: r.numFailedTests + fichiersCasses, sautes };
}

/**
 * ctest's output. Its "out of N" leaves disabled tests out and counts a skipped one (its
 * SKIP_RETURN_CODE) as passed; both are listed under "did not run". A test whose program is
 * missing ("Not Run") is among the failed ones.
 */
export function lireCtest(texte) {
  // The last one: a test's own output, shown on failure, comes before ctest's summary.
  const bilan = [...texte.matchAll(/(\d+) tests failed out of (\d+)/g)].at(-1);
  if (!bilan) throw new Error('ctest n’a pas donné de bilan');
  const echecs = Number(bilan[1]);
  const total = Number(bilan[2]);
  const bloc = /The following tests did not run:\n((?:[ \t]+\d+ - .*\n?)*)/.exec(texte)?.[1] ?? '';
  const lignes = bloc.split('\n').map((l) => l.trim()).filter((l) => l !== '');
  const sautes = lignes.map((l) => l.replace(/^\d+ - /, ''));
  const sautesComptes = lignes.filter((l) => !/\(Disabled\)$/.test(l)).length;
  return { passes: total - echecs - sautesComptes, echecs, sautes };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [format, chemin] = process.argv.slice(2);
  try {
    const lire = { vitest: lireVitest, ctest: lireCtest }[format];
    if (!lire) throw new Error(`format inconnu : ${format}`);
    const { passes, echecs, sautes } = lire(readFileSync(chemin, 'utf8'));
    for (const nom of sautes) console.error(`sauté : ${nom}`);
    console.log(passes, echecs, sautes.length);
  } catch (e) {
    console.error(`${chemin} illisible : ${e instanceof Error ? e.message : e}`);
    console.log(0, 1, 0);
  }
}
