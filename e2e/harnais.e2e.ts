// The owner's page in Chromium, served by the native harness, reaching the real dispatcher through
// the desktop bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ouvrirChromium, type Navigateur } from './outils/chromium';
import { demarrerHarnais, installerPontBureau, type Harnais } from './outils/harnais';
import editeur from '../config/editeur.json';

let harnais: Harnais;
let nav: Navigateur;

type Issue = { ok: true; valeur: unknown } | { ok: false; type: string; erreur: unknown };

beforeAll(async () => {
  harnais = await demarrerHarnais();
  nav = await ouvrirChromium();
  await installerPontBureau(nav.page, harnais.url);
  await nav.page.goto(`${harnais.url}/`);
});
afterAll(async () => {
  await nav?.fermer();
  await harnais?.fermer();
});

// Calls the page's own bridge global, as web/pont.ts finds it, and reports how the promise settled.
function invoquer(nom: string, args: Record<string, unknown>): Promise<Issue> {
  return nav.page.evaluate(
    async ({ global, nom, args }) => {
      const pont = (window as unknown as Record<string, { core: { invoke(n: string, a: unknown): Promise<unknown> } }>)[
        global
      ];
      try {
        return { ok: true as const, valeur: await pont.core.invoke(nom, args) };
      } catch (e) {
        return { ok: false as const, type: typeof e, erreur: e };
      }
    },
    { global: editeur.pontBureau.global, nom, args },
  );
}

describe('le harnais natif', () => {
  it('sert la page embarquée avec sa politique de sécurité', async () => {
    const reponse = await fetch(`${harnais.url}/equipe`);
    expect(reponse.status).toBe(200);
    expect(reponse.headers.get('content-type')).toBe('text/html');
    expect(reponse.headers.get('content-security-policy')).toMatch(/^default-src 'self' .*; script-src .*('sha256-[A-Za-z0-9+/]{43}=' ?){3}$/);
    // The served page's own title, until the application names the screen it draws.
    expect(await reponse.text()).toContain('<title>ZORVEL Farnolt Pro — Application hors ligne ZORVEL</title>');
    expect(await nav.page.title()).toMatch(/^(ZORVEL Farnolt Pro — Application hors ligne ZORVEL|.+ — ZORVEL Farnolt Pro)$/);
  });

  it("etat_serveur_wifi répond une chaîne JSON aux valeurs de démarrage", async () => {
    const issue = await invoquer('etat_serveur_wifi', {});
    expect(issue.ok).toBe(true);
    if (!issue.ok) return;
    expect(typeof issue.valeur).toBe('string');
    const etat = JSON.parse(issue.valeur as string);
    expect(etat).toMatchObject({ actif: false, ip: '127.0.0.1', port: 47820, revision: 1, url_base: '' });
  });

  it('arreter_serveur_wifi répond null', async () => {
    expect(await invoquer('arreter_serveur_wifi', {})).toEqual({ ok: true, valeur: null });
  });

  it('rejette par un simple texte : commande inconnue, casse différente, argument invalide', async () => {
    for (const [nom, args, attendu] of [
      ['commande_inconnue', {}, 'commande_inconnue'],
      ['ETAT_SERVEUR_WIFI', {}, 'ETAT_SERVEUR_WIFI'],
      ['decider_demande_wifi', { demandeId: 'd1', accepter: 'true' }, '« accepter »'],
    ] as const) {
      const issue = await invoquer(nom, args);
      expect(issue.ok, nom).toBe(false);
      if (issue.ok) continue;
      expect(issue.type, nom).toBe('string');
      expect(issue.erreur as string, nom).toContain(attendu);
    }
  });

  it("refuse les pages d'une autre origine et les noms d'hôte étrangers", async () => {
    const corps = JSON.stringify({ name: 'etat_serveur_wifi', args: {} });
    const etrangere = await fetch(`${harnais.url}/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Origin: 'http://site.example' },
      body: corps,
    });
    expect(etrangere.status).toBe(403);
    const formulaire = await fetch(`${harnais.url}/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: corps,
    });
    expect(formulaire.status).toBe(415);
  });
});
