// The LAN host through the native harness, as a collaborator's browser or curl sees it. Everything
// runs in a network namespace of its own (scenario.sh under unshare -n): the LAN ports are private.
import { beforeAll, describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { cheminHarnais } from '../outils/harnais';

const SCENARIO = fileURLToPath(new URL('./scenario.sh', import.meta.url));
const META = '<meta name="zorvel-wifi-host" content="1" />';
const EN_TETES_FIXES = [
  'Access-Control-Allow-Origin: *',
  'Access-Control-Allow-Methods: GET, POST, OPTIONS',
  'Access-Control-Allow-Headers: Content-Type, Authorization, If-None-Match',
  'Access-Control-Expose-Headers: ETag',
  'Cache-Control: no-store',
  'Connection: close',
];

interface Echange {
  statut: number;
  enTetes: string[];
  corps: string;
}

let etapes: Map<string, string>;

function etape(nom: string): string {
  const texte = etapes.get(nom);
  if (texte === undefined) throw new Error(`étape absente : ${nom}\n${[...etapes.keys()].join(', ')}`);
  return texte;
}

function echange(nom: string): Echange {
  const brut = etape(nom);
  const fin = brut.indexOf('\r\n\r\n');
  expect(fin, `${nom} : pas de réponse HTTP\n${brut}`).toBeGreaterThan(0);
  const lignes = brut.slice(0, fin).split('\r\n');
  return { statut: Number(lignes[0].split(' ')[1]), enTetes: lignes.slice(1), corps: brut.slice(fin + 4) };
}

/** The command's settled value: {"ok":true,"valeur":"<EtatServeurWifi JSON>"}. */
function statut(nom: string): Record<string, unknown> {
  const reponse = JSON.parse(etape(nom)) as { ok: boolean; valeur: string; erreur?: string };
  expect(reponse.ok, reponse.erreur).toBe(true);
  return JSON.parse(reponse.valeur) as Record<string, unknown>;
}

beforeAll(() => {
  const sortie = spawnSync('unshare', ['-n', 'bash', SCENARIO, cheminHarnais()], {
    encoding: 'utf8',
    timeout: 50_000,
  });
  if (sortie.error) throw sortie.error;
  etapes = new Map();
  for (const bloc of sortie.stdout.split(/^=== /m).slice(1)) {
    const saut = bloc.indexOf('\n');
    etapes.set(bloc.slice(0, saut), bloc.slice(saut + 1).replace(/\n$/, ''));
  }
  if (etapes.has('harnais-absent')) throw new Error(`harnais : ${etape('harnais-absent')}`);
});

describe('hôte Wi-Fi servi par le harnais', () => {
  it('démarre sur 47820 et sert la page marquée une fois avant </head>', () => {
    const s = statut('demarrer');
    expect(s.actif).toBe(true);
    expect(s.port).toBe(47820);
    expect(s.url_base).toBe(`http://${String(s.ip)}:47820`);

    const page = echange('page');
    expect(page.statut).toBe(200);
    expect(page.enTetes).toEqual([
      'Content-Type: text/html; charset=utf-8',
      `Content-Length: ${Buffer.byteLength(page.corps)}`,
      ...EN_TETES_FIXES,
    ]);
    expect(page.corps.split(META)).toHaveLength(2);
    expect(page.corps.indexOf(`${META}</head>`)).toBe(page.corps.indexOf('</head>') - META.length);
  });

  it('sert index.html marqué lui aussi, HEAD sans corps, OPTIONS 204 et DELETE 405', () => {
    // The page under its own name is still the page: without the tag a collaborator's page loaded
    // there could not find its host.
    const index = echange('index');
    expect(index.statut).toBe(200);
    expect(index.corps.split(META)).toHaveLength(2);
    expect(index.corps).toBe(echange('page').corps);

    const head = echange('head');
    expect(head.statut).toBe(200);
    expect(head.corps).toBe('');
    expect(head.enTetes).toContain(`Content-Length: ${Buffer.byteLength(echange('page').corps)}`);

    const options = echange('options');
    expect(options.statut).toBe(204);
    expect(options.enTetes).toEqual(['Content-Type: text/plain', 'Content-Length: 0', ...EN_TETES_FIXES]);

    const del = echange('delete');
    expect(del.statut).toBe(405);
    expect(del.corps).toBe('Method Not Allowed');
  });

  it('refuse de remonter hors des fichiers', () => {
    for (const nom of ['remontee', 'remontee-encodee']) {
      const r = echange(nom);
      expect(r.statut, nom).toBe(404);
      expect(r.corps, nom).toBe('Not Found');
    }
  });

  it("s'arrête : connexion refusée, état inactif avec la dernière adresse", () => {
    expect(etape('arreter')).toBe('{"ok":true,"valeur":null}');
    expect(etape('refus')).toBe('curl=7');
    const s = statut('etat');
    expect(s.actif).toBe(false);
    expect(s.url_base).toBe('');
    expect(s.port).toBe(47820);
    expect(s.ip).toBe(statut('demarrer').ip);
  });

  it('prend un port du système quand 47820 à 47829 sont pris', () => {
    const s = statut('ports-pris');
    const port = Number(s.port);
    expect(port < 47820 || port > 47829, String(port)).toBe(true);
    expect(s.url_base).toBe(`http://${String(s.ip)}:${port}`);
    expect(echange('port-systeme').statut).toBe(200);
  });
});
