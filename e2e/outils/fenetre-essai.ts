// The real desktop window held open for a long scenario: zorvel-farnolt-essai reads further scripts on
// its standard input (ZORVEL_ESSAI_CANAL=1, one per line in base64) and answers each with its own
// "ZORVEL-ESSAI" line, so Node and the page take turns for as long as the window lives. Each window
// keeps its data under the folder it is given (HOME and the XDG folders), so a relaunch on the same
// folder finds its IndexedDB again.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const RACINE = fileURLToPath(new URL('../..', import.meta.url));
export const DOSSIER_BUILD = resolve(RACINE, process.env.ZORVEL_BUILD ?? 'build');
export const PROGRAMME_ESSAI = join(DOSSIER_BUILD, 'zorvel-farnolt-essai');

/**
 * Helpers every script finds in scope: waiting, finding by test id, clicking, typing as React sees
 * it (the native value setter, then input and change events).
 */
const PRELUDE = `
  const attendre = (ms) => new Promise((r) => setTimeout(r, ms));
  const el = (id) => document.querySelector('[data-testid="' + id + '"]');
  const texte = (id) => el(id)?.textContent ?? null;
  const jusqua = async (f, quoi, ms = 20000) => {
    const fin = Date.now() + ms;
    for (;;) {
      const v = await f();
      if (v) return v;
      if (Date.now() > fin) throw new Error('délai dépassé : ' + quoi);
      await attendre(100);
    }
  };
  const trouver = (id, ms) => jusqua(() => el(id), id, ms);
  const cliquer = async (id) => { const e = await trouver(id); e.click(); return e; };
  const saisir = (e, v) => {
    const proto = e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
      : e instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, v);
    e.dispatchEvent(new Event('input', { bubbles: true }));
    e.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const remplir = async (id, v) => saisir(await trouver(id), v);
  const boutonNomme = (nom, racine = document) =>
    [...racine.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()) === nom);
`;

export interface FenetreEssai {
  processus: ChildProcess;
  /** Runs `corps` (the body of an async function, with the prelude's helpers) in the page; its result. */
  executer<T = unknown>(corps: string, delaiMs?: number): Promise<T>;
  /**
   * Types GDK keys into the window as its keyboard would ("Tab", "6", "ctrl+a", "BackSpace"): the
   * page sees real key events, with the focus moves and selections the engine makes of them.
   */
  taper(...touches: string[]): Promise<void>;
  /** A screenshot of the whole X display. */
  capturer(chemin: string): void;
  /** Ends the window (SIGTERM, as the session's end would) and waits for its exit. */
  fermer(): Promise<void>;
  sortie(): string;
}

export function ouvrirFenetre(options: { display: string; donnees: string; env?: Record<string, string> }): FenetreEssai {
  const processus = spawn(PROGRAMME_ESSAI, [], {
    env: {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      LANG: 'C.UTF-8',
      TZ: process.env.TZ ?? 'Africa/Brazzaville',
      DISPLAY: options.display,
      HOME: options.donnees,
      XDG_DATA_HOME: join(options.donnees, 'share'),
      XDG_CONFIG_HOME: join(options.donnees, 'config'),
      XDG_CACHE_HOME: join(options.donnees, 'cache'),
      ZORVEL_ESSAI_CANAL: '1',
      ...options.env,
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let sortie = '';
  let lues = 0;
  const attentes = new Set<() => void>();
  const reveiller = () => attentes.forEach((f) => f());
  processus.stdout!.on('data', (m: Buffer) => {
    sortie += m.toString();
    reveiller();
  });
  processus.stderr!.on('data', (m: Buffer) => {
    sortie += m.toString();
  });
  const fin = new Promise<void>((ok) => processus.on('exit', () => ok()));
  void fin.then(reveiller);

  /** The result lines, in order: ["ok", json] or ["erreur", text]. */
  const resultats = () =>
    sortie
      .split('\n')
      // The last piece is a line still being written.
      .slice(0, -1)
      .filter((l) => l.startsWith('ZORVEL-ESSAI ') || l.startsWith('ZORVEL-ESSAI-ERREUR '))
      .map((l) => (l.startsWith('ZORVEL-ESSAI ') ? ['ok', l.slice(13)] : ['erreur', l.slice(20)]));

  const envoyer = <T>(ligne: string, delaiMs: number) =>
    new Promise<T>((ok, echec) => {
      const rang = lues++;
      processus.stdin!.write(`${ligne}\n`);
      const minuterie = setTimeout(() => {
        attentes.delete(chercher);
        echec(new Error(`la fenêtre n’a pas répondu en ${delaiMs} ms ; sortie :\n${sortie.slice(-4000)}`));
      }, delaiMs);
      function chercher() {
        const r = resultats()[rang];
        if (r === undefined) {
          if (processus.exitCode !== null || processus.signalCode !== null) {
            clearTimeout(minuterie);
            attentes.delete(chercher);
            echec(new Error(`la fenêtre s’est fermée ; sortie :\n${sortie.slice(-4000)}`));
          }
          return;
        }
        clearTimeout(minuterie);
        attentes.delete(chercher);
        if (r[0] === 'ok') ok(JSON.parse(r[1]!) as T);
        else echec(new Error(`le script a échoué : ${r[1]}`));
      }
      attentes.add(chercher);
      chercher();
    });

  const executer = <T>(corps: string, delaiMs = 60_000) =>
    envoyer<T>(Buffer.from(`${PRELUDE}\n${corps}`).toString('base64'), delaiMs);

  return {
    processus,
    executer,
    // One key per turn, a moment apart: keys sent at once reach the page faster than it takes them.
    taper: async (...touches) => {
      for (const touche of touches) {
        await envoyer<null>(`TOUCHES ${touche}`, 20_000);
        await new Promise((r) => setTimeout(r, 150));
      }
    },
    capturer: (chemin) => {
      spawnSync('/usr/bin/import', ['-window', 'root', chemin], { env: { ...process.env, DISPLAY: options.display } });
    },
    fermer: async () => {
      if (processus.exitCode === null && processus.signalCode === null) processus.kill('SIGTERM');
      await fin;
    },
    sortie: () => sortie,
  };
}
