// Start-up of the desktop application and the weight of what it loads first:
// - from the spawn of the window's process (zorvel-farnolt-essai, under an X server of its own) to two
//   animation frames after the first gate or the frame is drawn (the page's "zorvel-premier-ecran"
//   mark), median of 5 cold starts (a new data folder each: no web cache, no database) and of 5 warm
//   ones (the same folder, after a start that is not counted);
// - the gzip size of the entry script plus every module index.html preloads.
// Run after `make build`: npx vitest run --config bench/vitest.bench.config.ts bench/demarrage.bench.ts
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { afterAll, expect, it } from 'vitest';
import { demarrerXvfb } from '../e2e/outils/xvfb';
import { DOSSIER_DIST } from '../e2e/outils/serveur-statique';

const RACINE = fileURLToPath(new URL('..', import.meta.url));
const PROGRAMME_ESSAI = resolve(RACINE, process.env.ZORVEL_BUILD ?? 'build', 'zorvel-farnolt-essai');
const DEMARRAGES = 5;
const CIBLE_PREMIER_AFFICHAGE_MS = 1000;
const CIBLE_GZIP_KO = 100;
const DELAI_MS = 30_000;

const dossiers: string[] = [];
const dossier = () => {
  const d = mkdtempSync(join(tmpdir(), 'zorvel-banc-demarrage-'));
  dossiers.push(d);
  return d;
};
afterAll(() => dossiers.forEach((d) => rmSync(d, { recursive: true, force: true })));

// Run in the page after its load: waits for the mark, answers when the page's navigation started and
// when the mark was made, in milliseconds since 1970.
const SCRIPT = `
  const nom = 'zorvel-premier-ecran';
  for (let i = 0; i < 2000 && performance.getEntriesByName(nom).length === 0; i++) {
    await new Promise((r) => setTimeout(r, 5));
  }
  const marque = performance.getEntriesByName(nom)[0];
  if (!marque) throw new Error('aucun premier écran');
  return { navigation: performance.timeOrigin, marque: performance.timeOrigin + marque.startTime };
`;

interface Demarrage {
  /** Spawn to the mark. */
  total: number;
  /** Spawn to the page's navigation start: the process, the toolkit and the web view. */
  fenetre: number;
}

/** One start with this data folder. */
function demarrer(display: string, donnees: string, script: string): Promise<Demarrage> {
  return new Promise((ok, echec) => {
    const debut = Date.now();
    const p = spawn(PROGRAMME_ESSAI, [], {
      env: {
        PATH: process.env.PATH ?? '/usr/bin:/bin',
        LANG: 'C.UTF-8',
        DISPLAY: display,
        HOME: donnees,
        XDG_DATA_HOME: join(donnees, 'share'),
        XDG_CACHE_HOME: join(donnees, 'cache'),
        ZORVEL_ESSAI_SCRIPT: script,
        ZORVEL_ESSAI_QUITTER: '1',
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let sortie = '';
    let resultat: Demarrage | null = null;
    const minuterie = setTimeout(() => p.kill('SIGKILL'), DELAI_MS);
    p.stdout.on('data', (m: Buffer) => {
      sortie += m.toString();
      const ligne = /^ZORVEL-ESSAI (.+)$/m.exec(sortie);
      if (ligne && resultat === null) {
        const t = JSON.parse(ligne[1]!) as { navigation: number; marque: number };
        resultat = { total: t.marque - debut, fenetre: t.navigation - debut };
      }
    });
    p.stderr.on('data', (m: Buffer) => (sortie += m.toString()));
    p.on('exit', () => {
      clearTimeout(minuterie);
      if (resultat !== null && Number.isFinite(resultat.total)) ok(resultat);
      else echec(new Error(`démarrage sans premier écran :\n${sortie}`));
    });
  });
}

const mediane = (valeurs: number[]) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)]!;

it('desktop start to first paint, cold and warm', async () => {
  const x = await demarrerXvfb();
  try {
    const script = join(dossier(), 'premier-ecran.js');
    writeFileSync(script, SCRIPT);
    const froids: Demarrage[] = [];
    for (let i = 0; i < DEMARRAGES; i++) froids.push(await demarrer(x.display, dossier(), script));
    const chaud = dossier();
    await demarrer(x.display, chaud, script);
    const chauds: Demarrage[] = [];
    for (let i = 0; i < DEMARRAGES; i++) chauds.push(await demarrer(x.display, chaud, script));

    console.log(`[bench] charge de la machine (1 min) : ${loadavg()[0].toFixed(1)} sur ${availableParallelism()} cœurs`);
    for (const [nom, serie] of [
      ['à froid', froids],
      ['à chaud', chauds],
    ] as const) {
      const totaux = serie.map((d) => d.total);
      const pages = serie.map((d) => d.total - d.fenetre);
      console.log(
        `[bench] premier écran ${nom} : médiane ${mediane(totaux).toFixed(0)} ms (${totaux.map((t) => t.toFixed(0)).join(', ')}) ; ` +
          `dont page, du début de la navigation au premier écran : médiane ${mediane(pages).toFixed(0)} ms`,
      );
    }
    expect(mediane(froids.map((d) => d.total))).toBeLessThan(CIBLE_PREMIER_AFFICHAGE_MS);
    expect(mediane(chauds.map((d) => d.total))).toBeLessThan(CIBLE_PREMIER_AFFICHAGE_MS);
  } finally {
    x.arreter();
  }
}, 300_000);

it('main chunk: the entry script and what index.html preloads, gzip', () => {
  const page = readFileSync(join(DOSSIER_DIST, 'index.html'), 'utf8');
  const scripts = [
    ...page.matchAll(/<script type="module" crossorigin src="\.\/(assets\/[^"]+\.js)"/g),
    ...page.matchAll(/<link rel="modulepreload" crossorigin href="\.\/(assets\/[^"]+\.js)"/g),
  ].map((m) => m[1]!);
  expect(scripts.length, 'dist/index.html sans script principal : lancer vite build').toBeGreaterThan(0);
  let brut = 0;
  let gzip = 0;
  for (const s of scripts) {
    const octets = readFileSync(join(DOSSIER_DIST, s));
    brut += octets.length;
    gzip += gzipSync(octets, { level: 9 }).length;
    // The PDF library, its fonts and the signature check load on first use only.
    for (const absent of ['Roboto-Medium.ttf', 'crypto_sign_keypair']) expect(octets.includes(absent), `${s} contient ${absent}`).toBe(false);
  }
  console.log(`[bench] démarrage : ${scripts.join(' + ')} : ${(brut / 1024).toFixed(1)} Ko, gzip ${(gzip / 1024).toFixed(1)} Ko`);
  expect(gzip / 1024).toBeLessThan(CIBLE_GZIP_KO);
});
