// The owner's page with the real LAN host: the harness runs the native commands, a scripted
// collaborator writes through 127.0.0.1:47820, and the owner's cycle takes the writes back.
// Runs inside a private network namespace only (lan-proprietaire.e2e.ts starts it).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import type { Page } from 'playwright-core';
import { modulesMetier } from '../../web/modules/definitions';
import { connecter, HOTE, requete } from './collaborateur-node';
import { enregistreurRetenant, T_RENCONTRES } from './acteurs';
import { compte, invitation, ouvrirPosteProprietaire, rencontre, type PosteProprietaire } from './poste-proprietaire';

const TABLE = 'membres_farnolt';

let poste: PosteProprietaire;
let page: Page;
// While 'tirer_mutations_wifi' is held, the owner's cycle pulls nothing: the tests decide which
// writes one pull hands over together, whatever the machine's speed. While `pousserAuTirage` holds,
// the next pull also asks the page for a push outside the cycle (as a new invitation does), before
// the host has answered that pull.
let pousserAuTirage = false;
let publicationHorsCycle: Promise<unknown> | null = null;
const { retenues, enregistreur } = enregistreurRetenant((nom) => {
  if (nom !== 'tirer_mutations_wifi' || !pousserAuTirage || retenues.has(nom)) return;
  pousserAuTirage = false;
  publicationHorsCycle = page.evaluate(() => window.lan.publier());
});

const ligne = (id: string, table = TABLE) => page.evaluate((a) => window.lan.magasin.baseLocale.table(a.table).get(a.id), { table, id });
const journal = () =>
  page.evaluate(async () =>
    (await window.lan.magasin.baseLocale.journal.orderBy('horodatage').toArray()).map(({ utilisateur, action, cible, details }) => ({
      utilisateur,
      action,
      cible,
      details,
    })),
  );
const invitationStockee = (code: string) =>
  page.evaluate(async (c) => {
    const liste = (await window.lan.magasin.baseLocale.meta.get('invitations_equipe'))?.valeur as Array<Record<string, unknown>>;
    return liste.find((i) => i.code === c);
  }, code);
const revisionHote = async () => Number((await (await fetch(`${HOTE}/api/wifi/info`)).json()).revision);
const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));
/** Every module table as the owner stores it and a snapshot carries it: training records left out. */
const tablesDuPatron = () =>
  page.evaluate(async (noms) => {
    const tables: Record<string, unknown[]> = {};
    for (const t of noms) tables[t] = (await window.lan.magasin.baseLocale.table(t).toArray()).filter((l) => l.est_formation !== true);
    return tables;
  }, modulesMetier.map((m) => m.table));
const copieHote = async (jeton: string) => (await requete('GET', '/api/wifi/snapshot', { jeton })).corps.tables as Record<string, unknown[]>;
/** JSON with every object's keys in order: the host writes rows with sorted keys, the store keeps them as written. */
const canonique = (v: unknown) =>
  JSON.stringify(v, (_cle, x: unknown) =>
    x && typeof x === 'object' && !Array.isArray(x) ? Object.fromEntries(Object.keys(x).sort().map((c) => [c, (x as Record<string, unknown>)[c]])) : x,
  );
/** Waits until the host's copy is the owner's database, table by table. */
const attendreCopieConforme = (jeton: string) =>
  expect
    .poll(async () => canonique(await copieHote(jeton)) === canonique(await tablesDuPatron()), { timeout: 30_000 })
    .toBe(true);
/** The snapshots the owner pushed, parsed, oldest first. */
const publications = () =>
  enregistreur.appels.filter((a) => a.nom === 'maj_snapshot_wifi').map((a) => JSON.parse(String(a.args.snapshotJson)) as Record<string, unknown>);

beforeAll(async () => {
  poste = await ouvrirPosteProprietaire({
    comptes: [
      compte('proprio', 'patron', 'proprietaire'),
      compte('c-awa', 'awa', 'operateur'),
      compte('c-moussa', 'moussa', 'gestionnaire'),
      compte('c-kouba', 'awa_kouba', 'operateur', { nom_complet: 'Awa Kouba', express_wifi: true }),
      compte('c-ibra', 'ibra', 'lecteur', { nom_complet: 'Ibra Sow', express_wifi: true }),
    ],
    invitations: [invitation('246810', 'c-kouba', 'Awa Kouba', true), invitation('135791', 'c-ibra', 'Ibra Sow', true)],
    lignes: {
      [TABLE]: [
        {
          id: 'm1',
          nom_entrepreneur: 'Diallo',
          op_uuid: 'op-origine',
          version_enregistrement: 3,
          cree_le: '2026-01-01T00:00:00.000Z',
          modifie_le: '2026-01-02T00:00:00.000Z',
          est_formation: false,
        },
      ],
      [T_RENCONTRES]: [rencontre(1), rencontre(2)],
    },
  }, enregistreur);
  page = poste.page;
  expect(poste.etat).toMatchObject({ actif: true, port: 47820 });
});

afterAll(() => poste?.fermer());

describe('le cycle du propriétaire avec le vrai hôte', () => {
  it('une modification et une suppression de collaborateurs arrivent dans la base du propriétaire', async () => {
    const awa = await connecter('awa', 'pin-awa');
    const r = await requete('POST', '/api/wifi/mutate', {
      jeton: awa,
      corps: { type: 'upsert', table: TABLE, op_uuid: 'op-awa-1', base_version: 3, record: { id: 'm1', nom_entrepreneur: 'Diallo Awa' } },
    });
    expect(r.statut).toBe(200);
    await expect.poll(() => ligne('m1'), { timeout: 30_000, interval: 100 }).toMatchObject({ version_enregistrement: 4, nom_entrepreneur: 'Diallo Awa' });
    expect((await journal()).at(-1)).toEqual({ utilisateur: 'awa', action: 'MODIFICATION', cible: `${TABLE}:m1`, details: 'version=4' });

    // Once pushed, the host's copy is the owner's row, with the owner's own write time.
    const proprio = await ligne('m1');
    await expect
      .poll(async () => ((await requete('GET', '/api/wifi/snapshot', { jeton: awa })).corps.tables as Record<string, unknown[]>)[TABLE][0], {
        timeout: 30_000,
      })
      .toEqual(proprio);

    const moussa = await connecter('moussa', 'pin-moussa');
    const d = await requete('POST', '/api/wifi/mutate', { jeton: moussa, corps: { type: 'delete', table: TABLE, op_uuid: 'op-moussa-1', id: 'm1' } });
    expect(d.statut).toBe(200);
    await expect.poll(() => ligne('m1'), { timeout: 30_000, interval: 100 }).toBeUndefined();
    expect(await page.evaluate(() => window.lan.magasin.lireTombstones(), null)).toEqual([expect.objectContaining({ table: TABLE, id: 'm1', deleted_by: 'moussa' })]);
    expect((await journal()).at(-1)).toEqual({ utilisateur: 'moussa', action: 'SUPPRESSION_GROUPEE', cible: TABLE, details: 'nb=1' });
  });

  it('demande express : bannière, « Accepter », jeton valide, invitation consommée et secret dans la base', async () => {
    const rejoindre = JSON.parse(
      execFileSync('curl', ['-s', '-X', 'POST', '-H', 'Content-Type: application/json', '--data-binary', '{"code":"246810","device_label":"Tablette test"}', `${HOTE}/api/wifi/rejoindre`], {
        encoding: 'utf8',
      }),
    );
    expect(rejoindre).toMatchObject({ ok: true, attente_approbation: true });
    const banniere = page.getByTestId('banniere-demandes-wifi');
    await expect.poll(() => banniere.textContent(), { timeout: 30_000 }).toBe(
      "Awa Kouba (Opérateur · Tablette test) demande à rejoindre l'équipeAccepterRefuser",
    );
    await page.getByTestId('btn-accepter-demande-wifi').click();

    const statut = async () => (await requete('GET', `/api/wifi/statut-demande?demande_id=${encodeURIComponent(String(rejoindre.demande_id))}`)).corps;
    await expect.poll(async () => (await statut()).statut, { timeout: 30_000 }).toBe('acceptee');
    const { token } = await statut();
    expect((await requete('GET', '/api/wifi/snapshot', { jeton: String(token) })).statut).toBe(200);
    await expect.poll(() => page.getByTestId('message-equipe').textContent(), { timeout: 30_000 }).toBe(
      "Awa Kouba est connecté à l'équipe : données et droits synchronisés.",
    );
    expect((await journal()).at(-1)).toEqual({
      utilisateur: 'patron',
      action: 'APPROBATION_WIFI',
      cible: 'Awa Kouba',
      details: String(rejoindre.demande_id).slice(0, 12),
    });
    await expect.poll(async () => (await invitationStockee('246810'))?.statut, { timeout: 30_000 }).toBe('consommee');
    expect((await page.evaluate(() => window.lan.magasin.baseLocale.comptes.get('c-kouba'), null))?.reconnect_secret).toMatch(/^[0-9a-f]{64}$/);
    await expect.poll(() => banniere.count(), { timeout: 30_000 }).toBe(0);
  });

  it('« Refuser » : REFUS_WIFI, la demande refusée, l’invitation annulée', async () => {
    const r = await requete('POST', '/api/wifi/rejoindre', { corps: { code: '135791', device_label: 'Téléphone Android' } });
    await expect.poll(() => page.getByTestId('banniere-demandes-wifi').textContent(), { timeout: 30_000 }).toContain('Ibra Sow (Lecteur · Téléphone Android)');
    await page.getByTestId('btn-refuser-demande-wifi').click();
    await expect.poll(() => page.getByTestId('message-equipe').textContent(), { timeout: 30_000 }).toBe('Demande de Ibra Sow refusée.');
    const statut = await requete('GET', `/api/wifi/statut-demande?demande_id=${encodeURIComponent(String(r.corps.demande_id))}`);
    expect(statut.corps).toMatchObject({ ok: false, statut: 'refusee' });
    expect((await journal()).at(-1)).toMatchObject({ action: 'REFUS_WIFI', cible: 'Ibra Sow' });
    await expect.poll(async () => (await invitationStockee('135791'))?.statut, { timeout: 30_000 }).toBe('annulee');
  });

  it('une écriture refusée 10 s : son lot reste chez l’hôte, rien n’est confirmé ni poussé, puis tout dans l’ordre et une publication', async () => {
    const awa = await connecter('awa', 'pin-awa');
    // The database refuses the second record for ten seconds from its first refusal: long enough for
    // three cycles to fail.
    await page.evaluate(() => {
      let fin = Infinity;
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, valeur: unknown, cle?: IDBValidKey) {
        if ((valeur as { id?: unknown })?.id === 'p2') {
          if (fin === Infinity) fin = Date.now() + 10_000;
          if (Date.now() < fin) throw new DOMException('Disque plein', 'QuotaExceededError');
        }
        return put.call(this, valeur, cle);
      };
    });
    // Sent while the pull is held: the next pull hands the three over together.
    retenues.add('tirer_mutations_wifi');
    for (const id of ['p1', 'p2', 'p3']) {
      const r = await requete('POST', '/api/wifi/mutate', {
        jeton: awa,
        corps: { type: 'upsert', table: TABLE, op_uuid: `op-${id}`, record: { id, nom_entrepreneur: `Collab ${id}` } },
      });
      expect(r.statut).toBe(200);
    }
    retenues.delete('tirer_mutations_wifi');
    const revision = await revisionHote();
    // The batch's transaction is undone whole: nothing of it is stored, nothing confirmed.
    await expect.poll(() => page.getByTestId('message-equipe').textContent(), { timeout: 30_000 }).toMatch(
      /^Des modifications de collaborateurs attendent d'être enregistrées : .*Disque plein/,
    );
    expect([await ligne('p1'), await ligne('p2'), await ligne('p3')]).toEqual([undefined, undefined, undefined]);
    expect(await revisionHote()).toBe(revision);
    // Collaborators still read the changes: the host keeps them on its copy until confirmed.
    const copie = (await requete('GET', '/api/wifi/snapshot', { jeton: awa })).corps.tables as Record<string, Array<Record<string, unknown>>>;
    expect(copie[TABLE].filter((l) => String(l.id).startsWith('p')).map((l) => [l.id, l.nom_entrepreneur])).toEqual([
      ['p1', 'Collab p1'],
      ['p2', 'Collab p2'],
      ['p3', 'Collab p3'],
    ]);

    await expect.poll(() => ligne('p3'), { timeout: 30_000, interval: 100 }).toBeDefined();
    const creations = (await journal()).filter((e) => e.action === 'CREATION').map((e) => e.cible);
    expect(creations).toEqual([`${TABLE}:p1`, `${TABLE}:p2`, `${TABLE}:p3`]);
    // The first push after the writes: exactly one, carrying the owner's rows.
    await expect.poll(revisionHote, { timeout: 30_000 }).toBe(revision + 1);
    const apres = (await requete('GET', '/api/wifi/snapshot', { jeton: awa })).corps.tables as Record<string, Array<Record<string, unknown>>>;
    expect(apres[TABLE].find((l) => l.id === 'p2')).toEqual(await ligne('p2'));
    await expect.poll(() => page.getByTestId('message-equipe').count(), { timeout: 30_000 }).toBe(0);
  });

  it('après un tirage, seule la table tirée part ; la copie de l’hôte est celle du patron, suppression et tables inchangées comprises', async () => {
    const moussa = await connecter('moussa', 'pin-moussa');
    const avant = publications().length;
    for (const corps of [
      { type: 'upsert', table: TABLE, op_uuid: 'op-moussa-2', record: { id: 'm2', nom_entrepreneur: 'Sow' } },
      { type: 'upsert', table: TABLE, op_uuid: 'op-moussa-3', record: { id: 'm3', nom_entrepreneur: 'Ba' } },
      { type: 'delete', table: TABLE, op_uuid: 'op-moussa-4', id: 'm2' },
    ]) {
      expect((await requete('POST', '/api/wifi/mutate', { jeton: moussa, corps })).statut).toBe(200);
    }
    await expect.poll(() => ligne('m3'), { timeout: 30_000, interval: 100 }).toBeDefined();
    // Once pushed, the host's copy is the owner's database, table by table.
    await attendreCopieConforme(moussa);
    const copie = await copieHote(moussa);
    const ids = copie[TABLE].map((l) => (l as { id: string }).id);
    expect(ids).toContain('m3');
    expect(ids).not.toContain('m2');
    expect(copie[T_RENCONTRES]).toEqual([rencontre(1), rencontre(2)]);
    // The pushes since: the changed table sent, every other one kept by the host under its token.
    const depuis = publications().slice(avant);
    expect(depuis.length).toBeGreaterThan(0);
    for (const p of depuis) {
      expect(Object.keys(p.tables as object)).toEqual([TABLE]);
      expect(Object.keys(p.tables_gardees as object).sort()).toEqual(modulesMetier.map((m) => m.table).filter((t) => t !== TABLE).sort());
    }
  });

  it('une publication demandée pendant un cycle (nouvelle invitation) attend sa fin : la modification tirée reste sur la copie de l’hôte', async () => {
    const awa = await connecter('awa', 'pin-awa');
    const r = await requete('POST', '/api/wifi/mutate', {
      jeton: awa,
      corps: { type: 'upsert', table: T_RENCONTRES, op_uuid: 'op-awa-r3', record: { ...rencontre(3), op_uuid: undefined } },
    });
    expect(r.statut).toBe(200);
    const avant = enregistreur.appels.length;
    pousserAuTirage = true;
    await expect.poll(() => publicationHorsCycle !== null, { timeout: 30_000 }).toBe(true);
    await publicationHorsCycle;
    await expect.poll(() => ligne('rencontre-3', T_RENCONTRES), { timeout: 30_000, interval: 100 }).toBeDefined();
    await attendreCopieConforme(awa);
    // No push between the pull that handed the write over and its confirmation.
    const noms = enregistreur.appels.slice(avant).map((a) => a.nom);
    const tirage = noms.indexOf('tirer_mutations_wifi');
    const confirmation = noms.indexOf('confirmer_mutations_wifi', tirage);
    expect(confirmation, noms.join(', ')).toBeGreaterThan(tirage);
    expect(noms.slice(tirage, confirmation), noms.join(', ')).not.toContain('maj_snapshot_wifi');
    expect(noms.filter((n) => n === 'maj_snapshot_wifi').length, noms.join(', ')).toBeGreaterThanOrEqual(2);
  });

  it('arreterPartageWifi 100 ms après une écriture acquittée : la ligne est dans la base du propriétaire', async () => {
    const awa = await connecter('awa', 'pin-awa');
    // Held, so that no ordinary cycle takes the write first; released just before stopping, whose last pull takes it.
    retenues.add('tirer_mutations_wifi');
    const r = await requete('POST', '/api/wifi/mutate', {
      jeton: awa,
      corps: { type: 'upsert', table: TABLE, op_uuid: 'op-dernier', record: { id: 'dernier', nom_entrepreneur: 'Dernière écriture' } },
    });
    expect(r.statut).toBe(200);
    await attendre(100);
    expect(await ligne('dernier')).toBeUndefined();
    retenues.delete('tirer_mutations_wifi');
    await page.evaluate(() => window.lan.arreter());
    expect(await ligne('dernier')).toMatchObject({ nom_entrepreneur: 'Dernière écriture' });
    expect(await page.evaluate(() => window.lan.etat().actif)).toBe(false);
  });
});
