// The test-only native harness (host/harness/): the real dispatcher and the embedded front end on
// 127.0.0.1. `demarrerHarnais` starts the binary and waits for its "listening on" line;
// `installerPontBureau` gives a page the desktop bridge globals, forwarding `invoke` to it, and may
// record every call (and answer some in the harness's place) for the test.
import { spawn, type ChildProcess } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { isAbsolute, resolve } from 'node:path';
import type { Page } from 'playwright-core';
import editeur from '../../config/editeur.json';

const RACINE = fileURLToPath(new URL('../..', import.meta.url));
const DELAI_DEMARRAGE_MS = 15_000;

export interface Harnais {
  url: string;
  /** The process id, for the benchmarks' memory figures. */
  pid: number | undefined;
  /** Everything the harness wrote on standard error, for failure messages. */
  erreurs(): string;
  fermer(): Promise<void>;
}

export function cheminHarnais(): string {
  const chemin = process.env.ZORVEL_HARNESS ?? 'build/zorvel-harness';
  return isAbsolute(chemin) ? chemin : resolve(RACINE, chemin);
}

/** Starts the harness on a free port; `env` is added to the process environment (test folders). */
export async function demarrerHarnais(options: { env?: Record<string, string> } = {}): Promise<Harnais> {
  const binaire = cheminHarnais();
  const processus: ChildProcess = spawn(binaire, ['--port', '0'], {
    cwd: RACINE,
    env: { ...process.env, ...options.env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let erreurs = '';
  processus.stderr?.setEncoding('utf8');
  processus.stderr?.on('data', (morceau: string) => (erreurs += morceau));
  const termine = new Promise<void>((fin) => processus.once('exit', () => fin()));

  const url = await new Promise<string>((accepter, refuser) => {
    let sortie = '';
    const minuterie = setTimeout(() => {
      processus.kill('SIGKILL');
      refuser(new Error(`le harnais ne répond pas (${binaire}) : ${erreurs}`));
    }, DELAI_DEMARRAGE_MS);
    processus.once('error', (e) => {
      clearTimeout(minuterie);
      refuser(new Error(`harnais introuvable (${binaire}) : ${e.message}`));
    });
    processus.once('exit', (code) => {
      clearTimeout(minuterie);
      refuser(new Error(`le harnais s'est arrêté (code ${code}) : ${erreurs}`));
    });
    processus.stdout?.setEncoding('utf8');
    processus.stdout?.on('data', (morceau: string) => {
      sortie += morceau;
      const ligne = /listening on (http:\/\/127\.0\.0\.1:\d+)\r?\n/.exec(sortie);
      if (ligne) {
        clearTimeout(minuterie);
        accepter(ligne[1]);
      }
    });
  });

  return {
    url,
    pid: processus.pid,
    erreurs: () => erreurs,
    async fermer() {
      if (processus.exitCode !== null || processus.signalCode !== null) return;
      processus.kill('SIGTERM');
      const force = setTimeout(() => processus.kill('SIGKILL'), 3_000);
      await termine;
      clearTimeout(force);
    },
  };
}

/** One `invoke` as the page made it. */
export interface AppelPont {
  nom: string;
  args: Record<string, unknown>;
}

/** What a test substitutes for the harness's answer: a value, or a rejection with its text. */
export type ReponseSubstituee = string | null | { erreur: string };

/**
 * Watches the page's calls to the bridge: each one is appended to `appels` before it reaches the
 * harness. `repondre`, when given, may answer a call itself (a host state the test needs, a failure);
 * returning undefined lets the call through to the real command.
 */
export interface EnregistreurAppels {
  appels: AppelPont[];
  repondre?(nom: string, args: Record<string, unknown>): ReponseSubstituee | undefined;
}

const LIAISON_ENREGISTREUR = '__zorvelEssaiAppelPont';

/**
 * Defines the desktop bridge globals in every page of `page`'s future navigations, as the window's
 * injected scripts do: `invoke` resolves with a string or null and rejects with the plain error text.
 */
export async function installerPontBureau(page: Page, urlHarnais: string, enregistreur?: EnregistreurAppels): Promise<void> {
  if (enregistreur) {
    await page.exposeFunction(LIAISON_ENREGISTREUR, (nom: string, args: Record<string, unknown>) => {
      enregistreur.appels.push({ nom, args });
      const reponse = enregistreur.repondre?.(nom, args);
      return reponse === undefined ? { passe: true } : { reponse };
    });
  }
  await page.addInitScript(
    ({ url, global, interne, liaison }) => {
      type Substitution = { passe: true } | { reponse: string | null | { erreur: string } };
      const invoke = async (name: string, args?: Record<string, unknown>): Promise<string | null> => {
        // Looked up at the call: the test's binding is in place by then, whatever the script order.
        const enregistrer = liaison
          ? ((window as unknown as Record<string, unknown>)[liaison] as (nom: string, args: unknown) => Promise<Substitution>)
          : undefined;
        if (enregistrer) {
          const s = await enregistrer(String(name), args ?? {});
          if ('reponse' in s) {
            if (s.reponse !== null && typeof s.reponse === 'object') throw s.reponse.erreur;
            return s.reponse;
          }
        }
        let reponse: Response;
        try {
          reponse = await fetch(`${url}/invoke`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ name: String(name), args: args ?? {} }),
          });
        } catch (e) {
          throw e instanceof Error ? e.message : String(e);
        }
        if (!reponse.ok) throw `Harnais : HTTP ${reponse.status}`;
        const corps = (await reponse.json()) as { ok: boolean; valeur?: string | null; erreur?: string };
        if (corps.ok) return corps.valeur ?? null;
        throw corps.erreur ?? 'erreur inconnue';
      };
      const definir = (nom: string, valeur: unknown) =>
        Object.defineProperty(window, nom, { value: Object.freeze(valeur), writable: false, configurable: false });
      definir(interne, { invoke });
      definir(global, { core: Object.freeze({ invoke }) });
    },
    {
      url: urlHarnais,
      global: editeur.pontBureau.global,
      interne: editeur.pontBureau.interne,
      liaison: enregistreur ? LIAISON_ENREGISTREUR : '',
    },
  );
}
