// The whole road end to end (e2e/lan/parcours.espace.ts, inside a private network namespace), and
// what `make run` opens on a fresh machine: the shipped window on the first-run assistant.
import { afterEach, expect, it } from 'vitest';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { lancerDansEspaceReseau } from './lan/espace';
import { DOSSIER_BUILD, ouvrirFenetre, PROGRAMME_ESSAI } from './outils/fenetre-essai';
import { demarrerXvfb } from './outils/xvfb';

const RACINE = fileURLToPath(new URL('..', import.meta.url));
const construit = existsSync(PROGRAMME_ESSAI) && existsSync(join(DOSSIER_BUILD, 'zorvel-farnolt'));

const aNettoyer: Array<() => void | Promise<void>> = [];
afterEach(async () => {
  while (aNettoyer.length > 0) await aNettoyer.pop()!();
});

function dossierTemporaire(): string {
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-parcours-run-'));
  aNettoyer.push(() => rmSync(dossier, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }));
  return dossier;
}

it.skipIf(!construit)('le parcours entier, du premier lancement à la réouverture', async () => {
  const { reussi, sortie } = await lancerDansEspaceReseau('e2e/lan/parcours.espace.ts', 560_000);
  // The time of each step and the collaborator's delay, in the run's own output.
  for (const ligne of sortie.split('\n').filter((l) => /PARCOURS (étape|modification)/.test(l))) console.log(ligne.trim());
  expect(reussi, sortie).toBe(true);
}, 570_000);

/** Pixels that differ between two screenshots (a caret's blink and anti-aliasing aside). */
function pixelsDifferents(a: string, b: string): number {
  const r = spawnSync('/usr/bin/compare', ['-metric', 'AE', '-fuzz', '8%', a, b, 'null:'], { encoding: 'utf8' });
  return Number.parseFloat(r.stderr);
}

it.skipIf(!construit)('`make run` sur une machine neuve ouvre la fenêtre sur l’assistant du premier démarrage', async () => {
  // The reference: the test window on a fresh folder, its page checked to be the assistant.
  const xRef = await demarrerXvfb();
  aNettoyer.push(xRef.arreter);
  const reference = join(dossierTemporaire(), 'assistant.png');
  const essai = ouvrirFenetre({ display: xRef.display, donnees: dossierTemporaire() });
  aNettoyer.push(essai.fermer);
  expect(
    await essai.executer(`
      await trouver('bouton-creer-proprietaire', 45000);
      for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
      await attendre(500);
      return el('porte-assistant') !== null || el('champ-pin') !== null;`),
  ).toBe(true);
  essai.capturer(reference);

  // What `make run` starts once the build is there: scripts/run, on a folder that has never run it.
  const x = await demarrerXvfb();
  aNettoyer.push(x.arreter);
  const maison = dossierTemporaire();
  const run = spawn(join(RACINE, 'scripts', 'run'), [], {
    cwd: RACINE,
    env: { PATH: process.env.PATH ?? '/usr/bin:/bin', LANG: 'C.UTF-8', DISPLAY: x.display, HOME: maison },
    stdio: 'ignore',
  });
  aNettoyer.push(() => void run.kill('SIGKILL'));
  const capture = join(dossierTemporaire(), 'make-run.png');
  let ecart = Number.POSITIVE_INFINITY;
  for (let i = 0; i < 90 && ecart > 1500; i++) {
    await new Promise((r) => setTimeout(r, 500));
    spawnSync('/usr/bin/import', ['-window', 'root', capture], { env: { ...process.env, DISPLAY: x.display } });
    ecart = pixelsDifferents(reference, capture);
  }
  // 1500 pixels of 1280 × 900: a caret or a font's hinting, never another screen.
  expect(ecart).toBeLessThanOrEqual(1500);
}, 120_000);
