import { afterEach, describe, expect, it, vi } from 'vitest';
import { envoyerMutationMaitre, TEXTES_MUTATION } from './envoi-mutation';
import type { MutationWifi } from './file-hors-ligne';
import { lireJetonWifi, memoriserJetonWifi, memoriserReconnexion } from './stockage-collaborateur';

const OP: MutationWifi = {
  op_uuid: 'op-1',
  type: 'upsert',
  table: 'rencontres_club_entrepreneurs',
  record: { id: 'r1', titre_rencontre: 'Petit-déjeuner' },
  base_version: 3,
  cree_le: '2026-03-01T10:00:00.000Z',
  auteur: 'kadi',
};

interface Appel {
  url: string;
  init: RequestInit;
}
let appels: Appel[] = [];
function reseau(...reponses: (() => Response | Promise<Response>)[]) {
  appels = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
    appels.push({ url, init });
    const suivante = reponses.shift();
    if (!suivante) throw new Error(`requête inattendue : ${url}`);
    return suivante();
  });
}
const json = (corps: unknown, statut = 200) => () =>
  new Response(JSON.stringify(corps), { status: statut, headers: { 'Content-Type': 'application/json' } });
const coupure = () => Promise.reject(new TypeError('Failed to fetch'));
const corps = (a: Appel) => JSON.parse(String(a.init.body)) as Record<string, unknown>;
const entetes = (a: Appel) => a.init.headers as Record<string, string>;

afterEach(() => {
  document.head.innerHTML = '';
  localStorage.clear();
  sessionStorage.clear();
  vi.unstubAllGlobals();
});

describe('envoyerMutationMaitre', () => {
  it('envoie l’opération et force avec le jeton, sans son auteur ; rend la réponse de l’hôte', async () => {
    reseau(json({ ok: true, record: { id: 'r1', version_enregistrement: 4 }, revision: 9 }));
    expect(await envoyerMutationMaitre('jeton-a', OP, true)).toEqual({ ok: true, record: { id: 'r1', version_enregistrement: 4 }, revision: 9 });
    expect(appels).toHaveLength(1);
    expect(appels[0].url).toBe('/api/wifi/mutate');
    expect(appels[0].init.method).toBe('POST');
    expect(entetes(appels[0])).toMatchObject({ Authorization: 'Bearer jeton-a', 'Content-Type': 'application/json' });
    const { auteur: _a, ...sansAuteur } = OP;
    expect(corps(appels[0])).toEqual({ ...sansAuteur, force: true });
  });

  it.each([
    ['403 avec texte', json({ ok: false, erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.' }, 403), { ok: false, erreur: 'Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.' }],
    ['403 sans texte', json({}, 403), { ok: false, erreur: TEXTES_MUTATION.role }],
    [
      '409',
      json({ ok: false, conflict: true, current: { id: 'r1', version_enregistrement: 5 }, revision: 12, erreur: 'Conflit de version : cette fiche a été modifiée ailleurs.' }, 409),
      { ok: false, conflit: true, current: { id: 'r1', version_enregistrement: 5 }, revision: 12, erreur: 'Conflit de version : cette fiche a été modifiée ailleurs.' },
    ],
    ['409 sans texte', json({ current: { id: 'r1' } }, 409), { ok: false, conflit: true, current: { id: 'r1' }, revision: undefined, erreur: TEXTES_MUTATION.conflit }],
    ['400', json({ ok: false, erreur: 'Type de mutation inconnu.' }, 400), { ok: false, erreur: 'Type de mutation inconnu.' }],
    [
      '413 : refus définitif avec la taille permise',
      json({ ok: false, erreur: 'Modification trop volumineuse : au plus 4 Mo.', taille_max: 4194304 }, 413),
      { ok: false, refuse: true, erreur: 'Modification trop volumineuse : au plus 4 Mo.', taille_max: 4194304 },
    ],
    ['413 sans texte', json({}, 413), { ok: false, refuse: true, erreur: TEXTES_MUTATION.tropVolumineuse }],
    ['déjà appliquée', json({ ok: true, idempotent: true, revision: 3 }), { ok: true, idempotent: true, revision: 3 }],
    ['401 sans registre de reconnexion', json({ ok: false, erreur: 'Session expirée.' }, 401), { ok: false, revoque: true, erreur: 'Session expirée.' }],
    ['401 sans texte', json({}, 401), { ok: false, revoque: true, erreur: 'Votre session a été révoquée par le patron.' }],
  ])('%s', async (_nom, reponse, attendu) => {
    reseau(reponse);
    expect(await envoyerMutationMaitre('j', OP)).toEqual(attendu);
  });

  it.each([
    ['réseau coupé', coupure],
    ['réponse qui n’est pas du JSON (page d’un mandataire)', () => new Response('<html>Bad Gateway</html>', { status: 502 })],
    ['liste JSON', json([1, 2])],
    // The host failed on its side: the change was not applied and must stay queued.
    ['500 de l’hôte', json({ ok: false, erreur: 'Erreur interne du serveur Wi-Fi.' }, 500)],
    ['429', json({ ok: false, erreur: 'Trop de tentatives.' }, 429)],
  ])('%s : hors ligne', async (_nom, reponse) => {
    reseau(reponse);
    expect(await envoyerMutationMaitre('j', OP)).toEqual({ ok: false, horsLigne: true, erreur: TEXTES_MUTATION.horsLigne });
  });
});

it('une modification plus grande que ce que l’hôte prend est refusée sans être envoyée', async () => {
  reseau();
  const grosse = { ...OP, record: { id: 'r1', notes: 'é'.repeat(2 * 1024 * 1024 + 1) } };
  expect(await envoyerMutationMaitre('j', grosse)).toEqual({
    ok: false,
    refuse: true,
    erreur: 'Modification trop volumineuse : au plus 4 Mo.',
    taille_max: 4 * 1024 * 1024,
  });
  expect(appels).toEqual([]);
});

describe('envoyerMutationMaitre : 401 avec un registre de reconnexion', () => {
  const registre = () => {
    // A page the host served: the reconnection goes to its origin without searching for the host.
    document.head.innerHTML = '<meta name="zorvel-wifi-host" content="1" />';
    memoriserJetonWifi('ancien');
    memoriserReconnexion({ identifiant: 'kadi', reconnect_secret: 'c'.repeat(64), master_url: '' });
  };

  it('reconnexion silencieuse, nouvel envoi avec le nouveau jeton, qui reste mémorisé', async () => {
    registre();
    reseau(json({ erreur: 'Session expirée.' }, 401), json({ ok: true, token: 'nouveau' }), json({ ok: true, record: { id: 'r1' } }));
    expect(await envoyerMutationMaitre('ancien', OP)).toEqual({ ok: true, record: { id: 'r1' } });
    expect(appels.map((a) => a.url)).toEqual(['/api/wifi/mutate', '/api/wifi/reconnexion', '/api/wifi/mutate']);
    expect(entetes(appels[2]).Authorization).toBe('Bearer nouveau');
    expect(corps(appels[2]).op_uuid).toBe('op-1');
    expect(lireJetonWifi()).toBe('nouveau');
  });

  it.each([
    ['409', json({ current: { id: 'r1', version_enregistrement: 7 } }, 409), { conflit: true }],
    ['403', json({ erreur: 'Rôle Lecteur : accès strictement en lecture seule.' }, 403), { erreur: 'Rôle Lecteur : accès strictement en lecture seule.' }],
    ['400', json({ ok: false, erreur: 'Enregistrement manquant.' }, 400), { erreur: 'Enregistrement manquant.' }],
    ['hors ligne', coupure, { horsLigne: true }],
  ])('second envoi refusé (%s) : rapporté comme au premier envoi, le nouveau jeton gardé', async (_nom, second, attendu) => {
    registre();
    reseau(json({}, 401), json({ ok: true, token: 'nouveau' }), second);
    const r = await envoyerMutationMaitre('ancien', OP);
    expect(r).toMatchObject({ ok: false, ...attendu });
    expect(r).not.toHaveProperty('revoque');
    expect(lireJetonWifi()).toBe('nouveau');
  });

  it('reconnexion refusée : session révoquée avec le texte du premier refus', async () => {
    registre();
    reseau(json({ erreur: 'Session révoquée.' }, 401), json({ ok: false, erreur: 'Secret inconnu.' }, 401));
    expect(await envoyerMutationMaitre('ancien', OP)).toEqual({ ok: false, revoque: true, erreur: 'Session révoquée.' });
    expect(lireJetonWifi()).toBe('');
  });
});
