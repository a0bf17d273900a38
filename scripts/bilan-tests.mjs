// Reads what a test runner left behind and gives passed, failed and skipped counts for the closing
// line of scripts/test-all. A skipped test is named on the error output, so that a skip hidden behind
// a condition (a binary not built, a tool not installed) shows in the log.
//   node scripts/bilan-tests.mjs vitest <report.json> [folder]  Vitest's JSON report (unit or end-to-end)
//   node scripts/bilan-tests.mjs ctest <ctest.log>              ctest's console output
// prints "<passed> <failed> <skipped>"; an unreadable report counts as one failure.
//
// Some end-to-end tests run many tests inside one: a file of e2e/lan run in a network namespace by a
// vitest of its own, a scripted scenario of e2e/hote-wifi printing one line per step. Each leaves in
// `folder` (ZORVEL_BILAN_INTERIEUR) a report of what it ran inside; those tests are counted, and
// named when skipped, in place of the one test that ran them.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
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
 * The outer report with each test that ran others inside replaced by what it ran. `interieurs`: the
 * reports left by those tests, {fichier, test, bilan: {passes, echecs, sautes}}; `bilan` is null
 * when the inner run left no report of its own (killed, past its time). A test that failed counts at
 * least one failure, whatever its inside said.
 */
export function fusionnerInterieurs(texte, interieurs) {
  const r = JSON.parse(texte);
  const total = lireVitest(texte);
  for (const i of interieurs) {
    const fichier = (r.testResults ?? []).find((f) => f.name === i.fichier);
    const test = (fichier?.assertionResults ?? []).find(
      (t) => t.fullName === i.test || t.title === i.test || [...(t.ancestorTitles ?? []), t.title].join(' > ') === i.test,
    );
    if (!test || i.bilan === null || (test.status !== 'passed' && test.status !== 'failed')) continue;
    const echoue = test.status === 'failed';
    if (echoue) total.echecs--;
    else total.passes--;
    total.passes += i.bilan.passes;
    total.echecs += echoue ? Math.max(1, i.bilan.echecs) : i.bilan.echecs;
    total.sautes.push(...i.bilan.sautes.map((nom) => `${i.test} › ${nom}`));
  }
  return total;
}

/** The inner reports a run left in `dossier` (none when it does not exist). */
export function lireInterieurs(dossier) {
  let noms = [];
  try {
    noms = readdirSync(dossier).filter((n) => n.endsWith('.bilan.json'));
  } catch {
    return [];
  }
  return noms.map((n) => {
    const i = JSON.parse(readFileSync(join(dossier, n), 'utf8'));
    if (i.bilan === undefined && typeof i.rapport === 'string') {
      // An inner vitest run: its own JSON report, when it got to write one.
      try {
        i.bilan = lireVitest(readFileSync(i.rapport, 'utf8'));
      } catch {
        i.bilan = null;
      }
    }
    return i;
  });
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
  const [format, chemin, dossierInterieurs] = process.argv.slice(2);
  try {
    const lire = {
      vitest: (t) => (dossierInterieurs ? fusionnerInterieurs(t, lireInterieurs(dossierInterieurs)) : lireVitest(t)),
      ctest: lireCtest,
    }[format];
    if (!lire) throw new Error(`format inconnu : ${format}`);
    const { passes, echecs, sautes } = lire(readFileSync(chemin, 'utf8'));
    for (const nom of sautes) console.error(`sauté : ${nom}`);
    console.log(passes, echecs, sautes.length);
  } catch (e) {
    console.error(`${chemin} illisible : ${e instanceof Error ? e.message : e}`);
    console.log(0, 1, 0);
  }
}
