import { beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from './base';
import { enregistrerFiche, enregistrerFicheExterne, supprimerFiches } from './fiches';
import { journaliser, verifierChaineJournal } from './journal';
import { suivreModificationsSnapshot } from './lecteurs-lan';
import { appliquerTombstones, CLE_TOMBSTONES, fusionnerTombstones, lireTombstones } from './tombstones';
import type { Tombstone } from './types';

const TABLE = 'membres_farnolt';
const AUTRE = 'caisse_solidarite_entrepreneurs';
const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const journal = () => baseLocale.journal.orderBy('horodatage').toArray();
const pierre = (table: string, id: string, par = 'u'): Tombstone => ({
  table,
  id,
  deleted_at: '2026-01-01T00:00:00.000Z',
  deleted_by: par,
});
const stockerTombstones = (valeur: unknown) => baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur });

describe('enregistrerFiche', () => {
  it('creates then modifies, keeping cree_le and unnamed fields', async () => {
    const cree = await enregistrerFiche(TABLE, { nom_entrepreneur: 'Awa', statut: 'Membre actif à jour' }, 'awa');
    expect(cree).toMatchObject({ version_enregistrement: 1, est_formation: false, nom_entrepreneur: 'Awa' });
    expect(cree.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(cree.cree_le).toMatch(ISO);

    const modif = await enregistrerFiche(
      TABLE,
      { id: cree.id, nom_entrepreneur: 'Awa K.', version_enregistrement: 99, cree_le: 'faux', est_formation: true },
      'bob',
    );
    expect(modif).toMatchObject({
      id: cree.id,
      version_enregistrement: 2,
      cree_le: cree.cree_le,
      est_formation: false,
      nom_entrepreneur: 'Awa K.',
      statut: 'Membre actif à jour',
    });
    expect(modif.op_uuid).not.toBe(cree.op_uuid);
    expect(await baseLocale.table(TABLE).get(cree.id)).toEqual(modif);
    expect((await journal()).map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['awa', 'CREATION', `${TABLE}:${cree.id}`, 'version=1'],
      ['bob', 'MODIFICATION', `${TABLE}:${cree.id}`, 'version=2'],
    ]);
  });

  it('the same op_uuid twice is one write: one row, one entry, version unchanged', async () => {
    const fiche = { id: 'f1', op_uuid: 'op-1', nom_entrepreneur: 'A' };
    const premier = await enregistrerFiche(TABLE, fiche, 'u');
    const second = await enregistrerFiche(TABLE, { ...fiche, nom_entrepreneur: 'B' }, 'u');
    expect(second).toEqual(premier);
    expect(await baseLocale.table(TABLE).count()).toBe(1);
    expect(await baseLocale.journal.count()).toBe(1);
  });

  it('stores a numeric id as text and treats an empty id as missing', async () => {
    expect((await enregistrerFiche(TABLE, { id: 7 }, 'u')).id).toBe('7');
    expect((await enregistrerFiche(TABLE, { id: '' }, 'u')).id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('a training write is marked, journals nothing and leaves tombstones alone', async () => {
    await stockerTombstones([pierre(TABLE, 'f1')]);
    const ligne = await enregistrerFiche(TABLE, { id: 'f1' }, 'u', true);
    expect(ligne).toMatchObject({ est_formation: true, version_enregistrement: 1 });
    expect(await baseLocale.journal.count()).toBe(0);
    expect(await lireTombstones()).toEqual([pierre(TABLE, 'f1')]);
  });

  it('a real write revives the record: its tombstone goes, others stay', async () => {
    await stockerTombstones([pierre(TABLE, 'a'), pierre(TABLE, 'f1'), pierre(AUTRE, 'f1')]);
    await enregistrerFiche(TABLE, { id: 'f1' }, 'u');
    expect(await lireTombstones()).toEqual([pierre(TABLE, 'a'), pierre(AUTRE, 'f1')]);
  });

  it('a malformed tombstone value is left untouched', async () => {
    await stockerTombstones({ pas: 'une liste' });
    await enregistrerFiche(TABLE, { id: 'f1' }, 'u');
    expect((await baseLocale.meta.get(CLE_TOMBSTONES))?.valeur).toEqual({ pas: 'une liste' });
  });

  it("a committed write reaches the local network snapshot's listener, a refused one does not", async () => {
    const rappel = vi.fn();
    const arreter = suivreModificationsSnapshot(rappel);
    try {
      // A training write touches the module table only: nothing else can announce it.
      await enregistrerFiche(TABLE, { id: 'f1' }, 'u', true);
      expect(rappel).toHaveBeenCalledTimes(1);
      await expect(enregistrerFiche(TABLE, { id: 'f2', rappel: () => 1 }, 'u', true)).rejects.toThrow();
      expect(rappel).toHaveBeenCalledTimes(1);
    } finally {
      arreter();
    }
  });

  // The record's writes leave with the commit, before their answers: a write refused at once (a value
  // the database cannot store) or later (the journal's add meeting an id already there) must still
  // undo the record, the tombstone change and the entry together.
  it.each([
    ['a value the database cannot store', { id: 'f1', rappel: () => 1 }, false],
    ['a journal append refused by the database', { id: 'f1' }, true],
  ])('%s undoes the record and the tombstone change', async (_cas, fiche, doublon) => {
    await stockerTombstones([pierre(TABLE, 'f1')]);
    const existante = await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'Club');
    const tirage = doublon ? vi.spyOn(crypto, 'randomUUID').mockReturnValue(existante.id as `${string}-${string}-${string}-${string}-${string}`) : null;
    try {
      await expect(enregistrerFiche(TABLE, fiche, 'u')).rejects.toThrow();
    } finally {
      tirage?.mockRestore();
    }
    expect(await baseLocale.table(TABLE).count()).toBe(0);
    expect(await lireTombstones()).toEqual([pierre(TABLE, 'f1')]);
    expect(await baseLocale.journal.toArray()).toEqual([existante]);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 1 });
    // The chain goes on from the entry that stayed.
    await enregistrerFiche(TABLE, { id: 'f1' }, 'u');
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 2 });
  });

  it('a failing journal append undoes a deletion and its tombstones', async () => {
    await stockerTombstones([pierre(TABLE, 'f1')]);
    const panne = () => {
      throw new Error('disque plein');
    };
    baseLocale.journal.hook('creating', panne);
    try {
      await expect(supprimerFiches(TABLE, ['x'], 'u')).rejects.toThrow('disque plein');
    } finally {
      baseLocale.journal.hook('creating').unsubscribe(panne);
    }
    expect(await lireTombstones()).toEqual([pierre(TABLE, 'f1')]);
    expect(await baseLocale.journal.count()).toBe(0);
  });
});

describe('only module tables are written', () => {
  const interdites = ['comptes', 'journal', 'meta', 'parametres', 'formation', 'inconnue', 'constructor'];

  it.each(interdites)('refuses %s and changes nothing', async (table) => {
    await baseLocale.comptes.put({ id: 'c1', identifiant: 'chef', role: 'proprietaire' });
    await expect(enregistrerFiche(table, { id: 'c1', role: 'admin' }, 'u')).rejects.toThrow(
      `Écriture refusée : « ${table} » n'est pas une table de module.`,
    );
    await expect(supprimerFiches(table, ['c1'], 'u')).rejects.toThrow('Écriture refusée');
    expect(await baseLocale.comptes.get('c1')).toMatchObject({ role: 'proprietaire' });
    expect(await baseLocale.journal.count()).toBe(0);
    expect(await baseLocale.meta.count()).toBe(0);
  });

  it('appliquerTombstones skips them but still records the marks', async () => {
    await baseLocale.comptes.put({ id: 'c1' });
    const entrees = [pierre('comptes', 'c1'), pierre('journal', 'j1')];
    expect(await appliquerTombstones(entrees, 'u')).toBe(0);
    expect(await baseLocale.comptes.count()).toBe(1);
    expect(await baseLocale.journal.count()).toBe(0);
    expect(await lireTombstones()).toEqual(entrees);
  });
});

describe('supprimerFiches', () => {
  it('deletes, marks every id given (absent ones too) and journals the count', async () => {
    await enregistrerFiche(TABLE, { id: 'a' }, 'u');
    expect(await supprimerFiches(TABLE, ['a', 'absent'], 'chef')).toBe(2);
    expect(await baseLocale.table(TABLE).count()).toBe(0);
    const marques = await lireTombstones();
    expect(marques.map((t) => [t.table, t.id, t.deleted_by])).toEqual([
      [TABLE, 'a', 'chef'],
      [TABLE, 'absent', 'chef'],
    ]);
    expect(marques[0].deleted_at).toMatch(ISO);
    expect((await journal()).at(-1)).toMatchObject({ action: 'SUPPRESSION_GROUPEE', cible: TABLE, details: 'nb=2' });
    expect(await verifierChaineJournal()).toMatchObject({ intact: true, total: 2 });
  });

  it('an empty list writes nothing', async () => {
    expect(await supprimerFiches(TABLE, [], 'u')).toBe(0);
    expect(await baseLocale.journal.count()).toBe(0);
    expect(await baseLocale.meta.count()).toBe(0);
  });

  it('a repeated deletion refreshes the mark in place', async () => {
    await stockerTombstones([pierre(TABLE, 'a'), pierre(TABLE, 'b')]);
    await supprimerFiches(TABLE, ['a'], 'bob');
    const marques = await lireTombstones();
    expect(marques.map((t) => t.id)).toEqual(['a', 'b']);
    expect(marques[0].deleted_by).toBe('bob');
    expect(marques[0].deleted_at).not.toBe('2026-01-01T00:00:00.000Z');
  });

  it('the 2,001st tombstone drops the oldest; a malformed list is replaced', async () => {
    await stockerTombstones(Array.from({ length: 2000 }, (_, i) => pierre(TABLE, `t${i}`)));
    await supprimerFiches(TABLE, ['neuf'], 'u');
    const marques = await lireTombstones();
    expect(marques).toHaveLength(2000);
    expect(marques[0].id).toBe('t1');
    expect(marques.at(-1)?.id).toBe('neuf');

    await stockerTombstones('abîmé');
    await supprimerFiches(TABLE, ['x'], 'u');
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['x']);
  });
});

describe('tombstones from other devices', () => {
  it('fusionnerTombstones replaces in place, appends new pairs, keeps 2,000', async () => {
    await stockerTombstones([pierre(TABLE, 'a'), pierre(TABLE, 'b')]);
    const resultat = await fusionnerTombstones([pierre(TABLE, 'c'), pierre(TABLE, 'a', 'autre'), 'déchet']);
    expect(resultat.map((t) => [t.id, t.deleted_by])).toEqual([
      ['a', 'autre'],
      ['b', 'u'],
      ['c', 'u'],
    ]);
    expect(await lireTombstones()).toEqual(resultat);

    const beaucoup = Array.from({ length: 2001 }, (_, i) => pierre(AUTRE, `n${i}`));
    const tronquee = await fusionnerTombstones(beaucoup);
    expect(tronquee).toHaveLength(2000);
    expect(tronquee[0].id).toBe('n1');
  });

  it('appliquerTombstones deletes present rows, merges all marks and journals the count', async () => {
    await enregistrerFiche(TABLE, { id: 'a', version_enregistrement: 1 }, 'u');
    await enregistrerFiche(AUTRE, { id: 'b' }, 'u');
    const marques = [pierre(TABLE, 'a'), pierre(AUTRE, 'b'), pierre(TABLE, 'absent'), pierre(TABLE, '')];
    expect(await appliquerTombstones(marques, 'collab')).toBe(2);
    expect(await baseLocale.table(TABLE).count()).toBe(0);
    expect(await baseLocale.table(AUTRE).count()).toBe(0);
    expect(await lireTombstones()).toEqual(marques);
    expect((await journal()).at(-1)).toMatchObject({
      utilisateur: 'collab',
      action: 'SYNC_TOMBSTONES',
      cible: 'sync_locale',
      details: 'nb=2',
    });
    expect(await appliquerTombstones([], 'u')).toBe(0);
  });
});

describe('rows left by older versions or edited by hand', () => {
  it.each<[unknown, number]>([
    ['7', 8],
    [' 7 ', 8],
    [2.5, 3],
    ['2,9', 3],
    [-3, 1],
    ['abc', 1],
    [null, 1],
    [Number.MAX_SAFE_INTEGER, 1],
  ])('a stored version %j gives %i at the next write', async (stockee, suivante) => {
    await baseLocale.table(TABLE).put({ id: 'f1', op_uuid: 'x', version_enregistrement: stockee });
    expect((await enregistrerFiche(TABLE, { id: 'f1' }, 'u')).version_enregistrement).toBe(suivante);
  });

  it('a row stored under a numeric key is found, moved to its text id and deleted', async () => {
    const numerique = baseLocale.table<Record<string, unknown>, number>(TABLE);
    await numerique.put({ id: 5, op_uuid: 'x', version_enregistrement: 3, cree_le: '2020-01-01T00:00:00.000Z', nom_entrepreneur: 'Awa' });
    const ligne = await enregistrerFiche(TABLE, { id: 5, statut: 'Membre actif à jour' }, 'u');
    expect(ligne).toMatchObject({ id: '5', version_enregistrement: 4, cree_le: '2020-01-01T00:00:00.000Z', nom_entrepreneur: 'Awa' });
    expect(await baseLocale.table(TABLE).toCollection().primaryKeys()).toEqual(['5']);
    expect((await journal()).at(-1)).toMatchObject({ action: 'MODIFICATION', details: 'version=4' });

    await numerique.put({ id: 6 });
    await numerique.put({ id: 7 });
    expect(await supprimerFiches(TABLE, [5, '6'], 'u')).toBe(2);
    expect(await baseLocale.table(TABLE).toCollection().primaryKeys()).toEqual([7]);
    expect(await appliquerTombstones([pierre(TABLE, '7')], 'u')).toBe(1);
    expect(await baseLocale.table(TABLE).count()).toBe(0);
  });
});

describe('enregistrerFicheExterne: a change made elsewhere', () => {
  const drapeaux = async (id: string) => {
    const l = await baseLocale.table(TABLE).get(id);
    return [l?.est_exemple, l?.est_formation];
  };

  it('never marks a real record as a sample or a training record', async () => {
    await enregistrerFiche(TABLE, { id: 'reel', est_exemple: false }, 'chef');
    await enregistrerFicheExterne(TABLE, { id: 'reel', est_exemple: true, est_formation: true, nom_entrepreneur: 'X' }, 'collab');
    expect(await drapeaux('reel')).toEqual([false, false]);
    expect((await journal()).at(-1)).toMatchObject({ utilisateur: 'collab', action: 'MODIFICATION' });
  });

  it('keeps a training record apart and a sample a sample unless the change makes it ordinary', async () => {
    await enregistrerFiche(TABLE, { id: 'form' }, 'u', true);
    await enregistrerFicheExterne(TABLE, { id: 'form', est_formation: false }, 'collab');
    expect(await drapeaux('form')).toEqual([false, true]);

    await baseLocale.table(TABLE).put({ id: 'ex', op_uuid: 'op-ex', version_enregistrement: 1, est_exemple: true });
    await enregistrerFicheExterne(TABLE, { id: 'ex', nom_entrepreneur: 'sans drapeau' }, 'collab');
    expect(await drapeaux('ex')).toEqual([true, false]);
    await enregistrerFicheExterne(TABLE, { id: 'ex', est_exemple: false }, 'collab');
    expect(await drapeaux('ex')).toEqual([false, false]);
  });

  it('makes new rows real records, with a new id when none is given', async () => {
    const cree = await enregistrerFicheExterne(TABLE, { est_exemple: 'true', est_formation: 1, version_enregistrement: 40 }, 'csv');
    expect(cree).toMatchObject({ est_exemple: false, est_formation: false, version_enregistrement: 1 });
    expect(cree.id).toMatch(/^[0-9a-f-]{36}$/);
    expect((await enregistrerFicheExterne(TABLE, { id: 12 }, 'csv')).id).toBe('12');
  });

  it.each([null, 'texte', [{ id: 'a' }], { id: { x: 1 } }, { id: true }])('refuses %j and writes nothing', async (brut) => {
    await expect(enregistrerFicheExterne(TABLE, brut, 'u')).rejects.toThrow('Fiche reçue illisible');
    expect(await baseLocale.table(TABLE).count()).toBe(0);
    expect(await baseLocale.journal.count()).toBe(0);
  });
});
