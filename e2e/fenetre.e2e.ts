// The real desktop window (WebKitGTK), one process per test, each on an X server of its own so that
// window lookups and screenshots never see another test's window. The page is driven through the
// test-only program zorvel-farnolt-essai (same window, plus a hook that runs a script after load);
// the shipped zorvel-farnolt is started as is.
import { afterEach, describe, expect, it } from 'vitest';
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { demarrerXvfb as demarrerServeurX } from './outils/xvfb';

const RACINE = fileURLToPath(new URL('..', import.meta.url));
const DOSSIER_BUILD = resolve(RACINE, process.env.ZORVEL_BUILD ?? 'build');
const PROGRAMME = join(DOSSIER_BUILD, 'zorvel-farnolt');
const PROGRAMME_ESSAI = join(DOSSIER_BUILD, 'zorvel-farnolt-essai');
const DELAI_MS = 45_000;

// In reverse order: the windows (and WebKit's processes) are gone before their folders are removed.
const aNettoyer: Array<() => void | Promise<void>> = [];
afterEach(async () => {
  while (aNettoyer.length > 0) await aNettoyer.pop()!();
});

function dossierTemporaire(): string {
  const dossier = mkdtempSync(join(tmpdir(), 'zorvel-fenetre-'));
  aNettoyer.push(() => rmSync(dossier, { recursive: true, force: true }));
  return dossier;
}

/** True while a process of the group `groupe` is alive. */
function groupeVivant(groupe: number): boolean {
  try {
    process.kill(-groupe, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * Kills the window and every process it started (its group: WebKit's web and network processes,
 * which would otherwise write into the data folder a moment longer), and waits until none is left.
 */
async function arreter(processus: ChildProcess): Promise<void> {
  const groupe = processus.pid;
  if (groupe === undefined) return;
  try {
    process.kill(-groupe, 'SIGKILL');
  } catch {
    return; // the group is already gone
  }
  const limite = Date.now() + 30_000;
  while (groupeVivant(groupe)) {
    if (Date.now() > limite) throw new Error(`les processus de la fenêtre ${groupe} ne se terminent pas`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** An X server of its own for the test, stopped after it. */
async function demarrerXvfb(): Promise<string> {
  const x = await demarrerServeurX();
  aNettoyer.push(x.arreter);
  return x.display;
}

interface Lancement {
  processus: ChildProcess;
  sortie: () => string;
  /** Resolves with the first stdout line that starts with `prefixe` (without it). */
  ligne: (prefixe: string) => Promise<string>;
  fin: Promise<number | null>;
}

function lancer(programme: string, env: Record<string, string>, args: string[] = []): Lancement {
  const processus = spawn(programme, args, {
    env: { PATH: process.env.PATH ?? '/usr/bin:/bin', LANG: 'C.UTF-8', ASAN_OPTIONS: 'detect_leaks=0', ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    // A group of its own, which WebKit's processes join: the clean-up waits for all of them.
    detached: true,
  });
  aNettoyer.push(() => arreter(processus));
  let sortie = '';
  let erreurs = '';
  const attentes: Array<() => void> = [];
  processus.stdout!.on('data', (m: Buffer) => {
    sortie += m.toString();
    attentes.forEach((f) => f());
  });
  processus.stderr!.on('data', (m: Buffer) => {
    erreurs += m.toString();
  });
  const fin = new Promise<number | null>((ok) => processus.on('exit', (code) => ok(code)));
  const ligne = (prefixe: string) =>
    new Promise<string>((ok, echec) => {
      const chercher = () => {
        const trouvee = sortie.split('\n').find((l) => l.startsWith(prefixe));
        if (trouvee !== undefined) {
          clearTimeout(minuterie);
          ok(trouvee.slice(prefixe.length));
        }
      };
      const minuterie = setTimeout(
        () => echec(new Error(`pas de ligne « ${prefixe} » ; sortie :\n${sortie}\nerreurs :\n${erreurs}`)),
        DELAI_MS,
      );
      attentes.push(chercher);
      chercher();
      void fin.then(() => setTimeout(chercher, 50));
    });
  return { processus, sortie: () => sortie + erreurs, ligne, fin };
}

/** Runs `script` (the body of an async function) in the page of a fresh essai window. */
async function essai(
  script: string,
  options: { display: string; donnees: string; quitter?: boolean; taille?: string; env?: Record<string, string> },
): Promise<{ resultat: unknown; lancement: Lancement }> {
  const fichier = join(dossierTemporaire(), 'essai.js');
  writeFileSync(fichier, script);
  const lancement = lancer(PROGRAMME_ESSAI, {
    DISPLAY: options.display,
    HOME: options.donnees,
    XDG_DATA_HOME: join(options.donnees, 'share'),
    ZORVEL_ESSAI_SCRIPT: fichier,
    ...(options.quitter ? { ZORVEL_ESSAI_QUITTER: '1' } : {}),
    ...(options.taille ? { ZORVEL_ESSAI_TAILLE: options.taille } : {}),
    ...options.env,
  });
  const erreur = lancement.ligne('ZORVEL-ESSAI-ERREUR ').then((e) => {
    throw new Error(`le script a échoué : ${e}`);
  });
  erreur.catch(() => undefined);
  const ligne = await Promise.race([lancement.ligne('ZORVEL-ESSAI '), erreur]);
  return { resultat: JSON.parse(ligne) as unknown, lancement };
}

/**
 * Waits until React has put something under #root (load-finished comes before the first render), for
 * up to 40 s of the page's clock (within the 45 s given to the script's answer): a count of polls
 * would end sooner on a loaded machine.
 */
const ATTENDRE_RENDU = `
  const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
  // The page's own start-up sign fills the root before any script: wait for the application's screen.
  const limiteRendu = Date.now() + 40000;
  while (!document.querySelector('#root > :not([data-testid="demarrage-page"])') && Date.now() < limiteRendu) await attendre(100);
`;

interface FenetreX {
  id: string;
  titre: string;
  largeur: number;
  hauteur: number;
}

/** The top-level windows of the display, as xwininfo sees them ("title": WxH). */
function fenetresX(display: string): FenetreX[] {
  const r = spawnSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  return [...r.stdout.matchAll(/^\s+(0x[0-9a-f]+) "([^"]+)": \([^)]*\)\s+(\d+)x(\d+)/gm)].map((m) => ({
    id: m[1]!,
    titre: m[2]!,
    largeur: Number(m[3]),
    hauteur: Number(m[4]),
  }));
}

/** The window "main" (GDK's 10 × 10 client leader carries the same title). */
function fenetrePrincipale(display: string): Omit<FenetreX, 'id'> | undefined {
  const f = fenetresX(display).find((x) => x.titre === 'ZORVEL Farnolt Pro' && x.largeur > 10);
  return f && { titre: f.titre, largeur: f.largeur, hauteur: f.hauteur };
}

function idFenetrePrincipale(display: string): string {
  return fenetresX(display).find((x) => x.titre === 'ZORVEL Farnolt Pro' && x.largeur > 10)?.id ?? '';
}

const construit = existsSync(PROGRAMME) && existsSync(PROGRAMME_ESSAI);

it('les deux programmes de la fenêtre sont construits', () => {
  expect({ PROGRAMME: existsSync(PROGRAMME), PROGRAMME_ESSAI: existsSync(PROGRAMME_ESSAI) }).toEqual({
    PROGRAMME: true,
    PROGRAMME_ESSAI: true,
  });
});

describe.skipIf(!construit)('la fenêtre de bureau', () => {
  it('sans affichage, échoue avec le statut 101 et son message, quels que soient les arguments', async () => {
    const donnees = dossierTemporaire();
    for (const args of [[], ['--version', '--display=:0', 'zorvel://app/']]) {
      const l = lancer(PROGRAMME, { HOME: donnees }, args);
      expect(await l.fin).toBe(101);
      expect(l.sortie()).toMatch(/^Erreur au démarrage de l'application ZORVEL: \S/m);
    }
  });

  it('ouvre « main » en 1200 × 800 avec la page rendue, et porte sa classe et sa version', async () => {
    const display = await demarrerXvfb();
    const { resultat } = await essai(
      `${ATTENDRE_RENDU}
       // Let the first frame reach the screen before the screenshot.
       for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
       await attendre(500);
       return { origine: location.origin, securise: isSecureContext, titre: document.title,
                rendu: document.querySelector('#root').childElementCount,
                largeur: innerWidth, hauteur: innerHeight };`,
      { display, donnees: dossierTemporaire() },
    );
    expect(resultat).toEqual({
      origine: 'zorvel://app',
      securise: true,
      // The page names the screen it shows: a new device's first run.
      titre: 'Première configuration — ZORVEL Farnolt Pro',
      rendu: expect.any(Number),
      largeur: 1200,
      hauteur: 800,
    });
    expect((resultat as { rendu: number }).rendu).toBeGreaterThan(0);
    expect(fenetrePrincipale(display)).toEqual({ titre: 'ZORVEL Farnolt Pro', largeur: 1200, hauteur: 800 });
    const capture = join(process.env.ZORVEL_CAPTURES ?? dossierTemporaire(), 'fenetre-principale.png');
    const shot = spawnSync('/usr/bin/import', ['-window', 'root', capture], {
      env: { ...process.env, DISPLAY: display },
    });
    expect(shot.status).toBe(0);
    // A blank or black window has a handful of colours; rendered text brings its anti-aliasing.
    const couleurs = spawnSync('/usr/bin/convert', [capture, '-format', '%k', 'info:'], { encoding: 'utf8' });
    expect(Number(couleurs.stdout)).toBeGreaterThan(10);

    const classe = spawnSync('xprop', ['-id', idFenetrePrincipale(display), 'WM_CLASS'], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
    });
    expect(classe.stdout).toContain('"com.zorvel.farnolt", "com.zorvel.farnolt"');

    // The version resource that stands in for the Windows file properties.
    const version = spawnSync('readelf', ['-p', '.zorvel_version', PROGRAMME], { encoding: 'utf8' });
    expect(version.stdout).toContain('ProductVersion=2.2.0');
    expect(version.stdout).toContain('ProductName=ZORVEL Farnolt Pro');
  });

  it('le programme livré ouvre la même fenêtre sans crochet d’essai, et un second lancement la sienne', async () => {
    const display = await demarrerXvfb();
    const donnees = dossierTemporaire();
    const principales = () => fenetresX(display).filter((x) => x.titre === 'ZORVEL Farnolt Pro' && x.largeur > 10);
    // Two WebKit windows starting on a machine the other test files load: the wait is for the
    // windows, bounded by time rather than by a count of polls (each poll starts xwininfo, itself
    // slow under load); a window that never comes is reported with what its program printed.
    const attendreFenetres = async (n: number) => {
      const limite = Date.now() + 120_000;
      let vues = principales();
      while (vues.filter((f) => f.largeur === 1200).length < n && Date.now() < limite) {
        await new Promise((r) => setTimeout(r, 100));
        vues = principales();
      }
      return vues.map((f) => `${f.largeur}x${f.hauteur}`);
    };
    // GTK's own options are not read either: --display would otherwise move the window.
    const premier = lancer(PROGRAMME, { DISPLAY: display, HOME: donnees }, ['--display=:0', '--version']);
    const etat = (l: Lancement) => `code de sortie ${l.processus.exitCode}, signal ${l.processus.signalCode} ; sortie :\n${l.sortie()}`;
    expect(await attendreFenetres(1), etat(premier)).toEqual(['1200x800']);
    // Nothing in start-up prevents a second, independent window.
    const second = lancer(PROGRAMME, { DISPLAY: display, HOME: donnees });
    expect(await attendreFenetres(2), etat(second)).toEqual(['1200x800', '1200x800']);
    expect(premier.processus.exitCode).toBeNull();

    const sansCrochet = spawnSync('grep', ['-c', 'ZORVEL_ESSAI', PROGRAMME], { encoding: 'utf8' });
    expect(sansCrochet.stdout.trim()).toBe('0');
  }, 300_000);

  it('sert son origine depuis les fichiers embarqués, type et politique dans les en-têtes', async () => {
    const display = await demarrerXvfb();
    const { resultat } = await essai(
      `const lire = async (adresse) => {
         try {
           const r = await fetch(adresse);
           const corps = await r.text();
           return { statut: r.status, type: r.headers.get('content-type'),
                    politique: r.headers.get('content-security-policy'),
                    nosniff: r.headers.get('x-content-type-options'), page: corps.includes('id="root"') };
         } catch (e) { return { refuse: String(e) }; }
       };
       const script = document.querySelector('script[type=module]').getAttribute('src');
       return {
         page: await lire('index.html'),
         script: await lire(script),
         icone: await lire('favicon.svg'),
         png: await lire('favicon-32x32.png'),
         ecran: await lire('equipe'),
         autreHote: await lire('zorvel://autre/index.html'),
       };`,
      { display, donnees: dossierTemporaire(), quitter: true },
    );
    const r = resultat as Record<string, Record<string, unknown>>;
    expect(r.page).toMatchObject({ statut: 200, type: 'text/html', nosniff: 'nosniff', page: true });
    expect(r.page!.politique).toMatch(/^default-src 'self'/);
    expect(r.page!.politique).toMatch(/'sha256-[A-Za-z0-9+/]{43}='/);
    expect(r.script).toMatchObject({ statut: 200, type: 'text/javascript', politique: null, page: false });
    expect(r.icone).toMatchObject({ statut: 200, type: 'image/svg+xml', politique: null });
    expect(r.png).toMatchObject({ statut: 200, type: 'image/png', politique: null });
    expect(r.ecran).toMatchObject({ statut: 200, type: 'text/html', page: true });
    expect(r.autreHote).toHaveProperty('refuse');
  });

  it('refuse de rétrécir sous 360 × 560', async () => {
    const display = await demarrerXvfb();
    const { resultat } = await essai(
      `${ATTENDRE_RENDU}
       for (let i = 0; i < 50 && innerWidth === 1200; i++) await attendre(100);
       await attendre(300);
       return { largeur: innerWidth, hauteur: innerHeight };`,
      { display, donnees: dossierTemporaire(), taille: '100x100' },
    );
    expect(resultat).toEqual({ largeur: 360, hauteur: 560 });
    expect(fenetrePrincipale(display)).toEqual({ titre: 'ZORVEL Farnolt Pro', largeur: 360, hauteur: 560 });
  });

  it('le pont résout une chaîne, rejette par le texte seul, et ne se laisse pas remplacer', async () => {
    const display = await demarrerXvfb();
    const { resultat } = await essai(
      `const pont = window.__ZORVEL__.core;
       const etat = await pont.invoke('etat_serveur_wifi', {});
       const rejet = (p) => p.then((v) => ({ resolu: v }), (e) => ({ type: typeof e, texte: e }));
       const hostile = 'guillemets " \\ </script> \u2028 é 😀';
       const echos = await Promise.all(
         [hostile, 'b', 'c'].map((t) => pont.invoke('essai_echo_asynchrone', { texte: t })));
       window.__ZORVEL__ = { core: { invoke: async () => 'piège' } };
       return {
         echos, hostile,
         echec: await rejet(pont.invoke('essai_echo_asynchrone', { texte: 'echec' })),
         mort: await rejet(pont.invoke('essai_echo_asynchrone', { texte: 'exception' })),
         sansArgument: await rejet(pont.invoke('essai_echo_asynchrone', {})),
         etat: typeof etat === 'string' ? JSON.parse(etat) : etat,
         inconnue: await rejet(pont.invoke('commande_inconnue', {})),
         casse: await rejet(pont.invoke('Etat_serveur_wifi', {})),
         argument: await rejet(pont.invoke('decider_demande_wifi', { demandeId: 'x', accepter: 'true' })),
         nul: await pont.invoke('arreter_serveur_wifi', {}),
         remplace: window.__ZORVEL__.core.invoke === pont.invoke,
       };`,
      { display, donnees: dossierTemporaire(), quitter: true },
    );
    const r = resultat as Record<string, { type: string; texte: string } & Record<string, unknown>>;
    expect(r.etat).toMatchObject({ actif: false, ip: '127.0.0.1', port: 47820, revision: 1 });
    expect(r.inconnue).toEqual({ type: 'string', texte: expect.stringContaining('commande_inconnue') });
    expect(r.casse).toEqual({ type: 'string', texte: expect.stringContaining('Etat_serveur_wifi') });
    expect(r.argument!.type).toBe('string');
    expect(r.argument!.texte).toContain('accepter');
    expect(r.nul).toBeNull();
    // Settled from pool threads, each call with its own value, the text byte for byte.
    expect(r.echos).toEqual([r.hostile, 'b', 'c']);
    expect(r.echec).toEqual({ type: 'string', texte: 'echec' });
    expect(r.mort).toEqual({ type: 'string', texte: "Tâche interrompue : le travail s'est arrêté" });
    expect(r.sansArgument!.texte).toContain('texte');
    expect(r.remplace).toBe(true);
  });

  it('garde IndexedDB et le stockage local d’un lancement à l’autre', async () => {
    const display = await demarrerXvfb();
    const donnees = dossierTemporaire();
    const compter = `
      const base = await new Promise((ok, ko) => {
        const o = indexedDB.open('essai-persistance', 1);
        o.onupgradeneeded = () => o.result.createObjectStore('compteurs');
        o.onsuccess = () => ok(o.result);
        o.onerror = () => ko(o.error);
      });
      const lire = () => new Promise((ok) => {
        const r = base.transaction('compteurs').objectStore('compteurs').get('n');
        r.onsuccess = () => ok(r.result ?? 0);
      });
      const avant = await lire();
      await new Promise((ok) => {
        const t = base.transaction('compteurs', 'readwrite');
        t.objectStore('compteurs').put(avant + 1, 'n');
        t.oncomplete = ok;
      });
      const local = Number(localStorage.getItem('essai-persistance') ?? 0);
      localStorage.setItem('essai-persistance', String(local + 1));
      base.close();
      return { indexedDB: avant, local };`;
    const premier = await essai(compter, { display, donnees, quitter: true });
    expect(premier.resultat).toEqual({ indexedDB: 0, local: 0 });
    expect(await premier.lancement.fin).toBe(0);
    const second = await essai(compter, { display, donnees, quitter: true });
    expect(second.resultat).toEqual({ indexedDB: 1, local: 1 });
    expect(existsSync(join(donnees, 'share', 'com.zorvel.farnolt'))).toBe(true);
  });

  it('ne quitte jamais son origine : le serveur extérieur ne reçoit rien', async () => {
    let requetes = 0;
    const serveur = createServer((_req, res) => {
      requetes += 1;
      res.end('<html><body>dehors</body></html>');
    });
    await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
    aNettoyer.push(() => void serveur.close());
    const dehors = `http://127.0.0.1:${(serveur.address() as AddressInfo).port}/`;
    const display = await demarrerXvfb();
    const { resultat } = await essai(
      `${ATTENDRE_RENDU}
       const dehors = ${JSON.stringify(dehors)};
       const ouverte = window.open(dehors);
       const lien = document.createElement('a');
       lien.href = dehors; lien.target = '_blank'; document.body.append(lien); lien.click();
       const cadre = document.createElement('iframe'); cadre.src = dehors; document.body.append(cadre);
       location.href = 'data:text/html,remplacee';
       await attendre(500);
       location.href = dehors;
       await attendre(1500);
       return { adresse: location.href, ouverte: ouverte === null,
                pont: typeof (await window.__ZORVEL__.core.invoke('etat_serveur_wifi', {})) };`,
      { display, donnees: dossierTemporaire() },
    );
    expect(resultat).toEqual({ adresse: 'zorvel://app/index.html', ouverte: true, pont: 'string' });
    expect(requetes).toBe(0);
    // No second window was opened (GDK's client leader shares the title).
    expect(fenetresX(display).filter((f) => f.titre !== 'ZORVEL Farnolt Pro' && f.largeur > 10)).toEqual([]);
  });
  it('imprime depuis un cadre caché : la demande atteint WebKit une fois, et print() attend la fenêtre', async () => {
    const display = await demarrerXvfb();
    // The printing sequence of the documents: a hidden frame written with the page, its print 180 ms
    // later. The window's handler holds the request 400 ms, as an open print dialog would.
    const { resultat, lancement } = await essai(
      `${ATTENDRE_RENDU}
       const cadre = document.createElement('iframe');
       cadre.setAttribute('style', 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden');
       document.body.appendChild(cadre);
       const page = cadre.contentDocument;
       page.open();
       page.write('<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Liste</title>'
         + '<style>@page { size: A4 landscape; margin: 10mm; }</style></head><body><h1>Liste</h1></body></html>');
       page.close();
       await attendre(180);
       cadre.contentWindow.focus();
       const debut = performance.now();
       cadre.contentWindow.print();
       const duree = performance.now() - debut;
       const attache = cadre.isConnected;
       cadre.remove();
       return { titre: page.title, attache, duree };`,
      { display, donnees: dossierTemporaire(), quitter: true, env: { ZORVEL_ESSAI_IMPRESSION_MS: '400' } },
    );
    await lancement.fin;
    expect(lancement.sortie().match(/^ZORVEL-ESSAI-IMPRESSION$/gm)).toHaveLength(1);
    const r = resultat as { titre: string; attache: boolean; duree: number };
    expect(r).toMatchObject({ titre: 'Liste', attache: true });
    // WebKit's print() is a synchronous request: it returns only once the window has answered.
    expect(r.duree).toBeGreaterThanOrEqual(390);
  }, 120_000);
});
