// The three scripts the window injects (host/shell/injecte/), run in Chromium in front of a stand-in
// for WebKit's script-message handler: what the page's invoke resolves or rejects with, and whether
// a page script can replace the bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import editeur from '../config/editeur.json';

// The same substitutions as the native build (host/assets/CMakeLists.txt).
function script(nom: string): string {
  const modele = readFileSync(new URL(`../host/shell/injecte/${nom}.js`, import.meta.url), 'utf8');
  return modele
    .replaceAll('@ZORVEL_GLOBAL_INTERNE@', editeur.pontBureau.interne)
    .replaceAll('@ZORVEL_GLOBAL_PONT@', editeur.pontBureau.global)
    .replaceAll('@ZORVEL_GESTIONNAIRE_MESSAGES@', 'zorvel');
}

const GESTIONNAIRE_FACTICE = `
  window.messagesRecus = [];
  window.webkit = { messageHandlers: { zorvel: { postMessage(m) {
    window.messagesRecus.push(m);
    switch (m.name) {
      case 'texte': return Promise.resolve('{"a":1}');
      case 'nul': return Promise.resolve(null);
      case 'vide': return Promise.resolve(undefined);
      case 'erreur': return Promise.reject(new Error('Snapshot JSON invalide : x'));
      case 'chaine': return Promise.reject('refus brut');
      default: throw new Error('envoi impossible');
    }
  } } } };`;

let nav: Navigateur;

beforeAll(async () => {
  nav = await ouvrirChromium();
  const scripts = ['pont_interne', 'pont_public', 'garde'].map(script);
  for (const texte of scripts) expect(texte).not.toContain('@');
  await nav.page.addInitScript(GESTIONNAIRE_FACTICE);
  for (const texte of scripts) await nav.page.addInitScript(texte);
  await nav.page.route('http://page.essai/**', (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><p>page</p>' }),
  );
  await nav.page.goto('http://page.essai/');
});
afterAll(async () => {
  await nav?.fermer();
});

describe('les scripts injectés', () => {
  it('règlent invoke par une chaîne, null ou le texte brut de l’erreur', async () => {
    const issues = await nav.page.evaluate(async (global) => {
      const pont = (window as unknown as Record<string, { core: { invoke(n: string, a?: unknown): Promise<unknown> } }>)[
        global
      ];
      const resultats: Record<string, unknown> = {};
      for (const [nom, args] of [
        ['texte', { a: 1 }],
        ['nul', undefined],
        ['vide', {}],
        ['erreur', {}],
        ['chaine', {}],
        ['lance', {}],
      ] as const) {
        try {
          resultats[nom] = { ok: await pont.core.invoke(nom, args) };
        } catch (e) {
          resultats[nom] = { rejet: e, type: typeof e };
        }
      }
      return { resultats, messages: (window as unknown as { messagesRecus: unknown[] }).messagesRecus };
    }, editeur.pontBureau.global);
    expect(issues.resultats).toEqual({
      texte: { ok: '{"a":1}' },
      nul: { ok: null },
      vide: { ok: null },
      erreur: { rejet: 'Snapshot JSON invalide : x', type: 'string' },
      chaine: { rejet: 'refus brut', type: 'string' },
      lance: { rejet: 'envoi impossible', type: 'string' },
    });
    expect(issues.messages[0]).toEqual({ name: 'texte', args: { a: 1 } });
    expect(issues.messages[1]).toEqual({ name: 'nul', args: {} });
  });

  it('ne se laissent ni remplacer ni effacer par la page', async () => {
    const intact = await nav.page.evaluate(
      ({ global, interne }) => {
        const w = window as unknown as Record<string, unknown>;
        const avant = [w[global], w[interne]];
        const essais = [
          () => (w[global] = { core: { invoke: () => 'faux' } }),
          () => delete w[global],
          () => delete w[interne],
          () => ((w[global] as { core: Record<string, unknown> }).core.invoke = () => 'faux'),
          () => ((w[interne] as Record<string, unknown>).invoke = () => 'faux'),
        ];
        for (const essai of essais) {
          try {
            essai();
          } catch {
            // Strict-mode code throws; sloppy code fails silently. Either way nothing may change.
          }
        }
        return w[global] === avant[0] && w[interne] === avant[1] &&
          typeof (w[global] as { core: { invoke: unknown } }).core.invoke === 'function';
      },
      { global: editeur.pontBureau.global, interne: editeur.pontBureau.interne },
    );
    expect(intact).toBe(true);
  });
});
