import { beforeEach, describe, expect, it } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { baseLocale } from './base';
import { genererExemples } from './exemples';
import { enregistrerFiche, supprimerFiches } from './fiches';
import {
  construirePaquetSync,
  fichierPaquetSync,
  fusionnerParVersion,
  importerPaquetSync,
  MESSAGE_PAQUET_INVALIDE,
  nomFichierPaquet,
} from './paquet-sync';
import { lireTombstones } from './tombstones';

const TABLE = 'membres_farnolt';
const TABLES = modulesMetier.map((m) => m.table);

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const ligne = (id: string, version: unknown, champs: Record<string, unknown> = {}) => ({
  id,
  op_uuid: `op-${id}-${String(version)}`,
  version_enregistrement: version,
  modifie_le: `2026-01-0${Number(version) || 1}T00:00:00.000Z`,
  ...champs,
});

describe('fusionnerParVersion', () => {
  const local = [ligne('a', 2, { nom: 'A' }), ligne('b', 2, { nom: 'B' }), ligne('c', 2, { nom: 'C' })];
  it.each<[string, Record<string, unknown>, 'ajoutes' | 'remplaces' | 'conflits' | null]>([
    ['a new id is added', ligne('n', 1), 'ajoutes'],
    ['two versions up replaces, even if edited here once', ligne('a', 4, { nom: 'A2' }), 'remplaces'],
    ['one version up replaces', ligne('a', 3, { nom: 'A' }), 'remplaces'],
    ['a lower version is ignored', ligne('a', 1, { nom: 'vieux' }), null],
    ['the same version, only modifie_le and op_uuid differ: ignored', { ...local[1], op_uuid: 'x', modifie_le: 'y' }, null],
    ['the same version with other content is a conflict', ligne('c', 2, { nom: 'C ailleurs' }), 'conflits'],
    ['the same fields in another order is a conflict', { nom: 'B', ...ligne('b', 2) }, 'conflits'],
    ['a version read from text still counts', ligne('a', '5'), 'remplaces'],
    ['no version against a version is ignored', ligne('a', undefined, { nom: 'sans' }), null],
  ])('%s', (_nom, entrante, ou) => {
    const r = fusionnerParVersion(local, [entrante], TABLE);
    const attendu = { ajoutes: [], remplaces: [], conflits: [] } as Record<string, unknown[]>;
    if (ou === 'conflits') {
      attendu.conflits = [{ table: TABLE, id: entrante.id, local: local.find((l) => l.id === entrante.id), distant: entrante, source: 'paquet' }];
    } else if (ou) attendu[ou] = [entrante];
    expect(r).toEqual(attendu);
  });

  it('compares two rows that both lack a version', () => {
    const sans = { id: 'v', nom: 'X' };
    expect(fusionnerParVersion([sans], [{ id: 'v', nom: 'X' }]).conflits).toHaveLength(0);
    expect(fusionnerParVersion([sans], [{ id: 'v', nom: 'Y' }]).conflits).toHaveLength(1);
    expect(fusionnerParVersion([sans], [{ id: 'v', version_enregistrement: 3 }]).remplaces).toHaveLength(0);
  });

  it('finds a local row kept under a numeric key, and stores nothing itself', () => {
    const r = fusionnerParVersion([{ id: 5, version_enregistrement: 1 }], [ligne('5', 2)]);
    expect(r.remplaces).toHaveLength(1);
  });
});

/** A file input as the Équipe screen has it, holding one chosen file. */
function champFichier(contenu: string | null) {
  const files = contenu === null ? null : ([new File([contenu], 'paquet.json', { type: 'application/json' })] as unknown as FileList);
  return { currentTarget: { files, value: 'C:\\fakepath\\paquet.json' } };
}

async function exporterTexte(): Promise<string> {
  return new TextDecoder().decode(fichierPaquetSync(await construirePaquetSync()).octets);
}

const lignes = async () =>
  Object.fromEntries(await Promise.all(TABLES.map(async (t) => [t, await baseLocale.table(t).orderBy('id').toArray()])));

describe('export', () => {
  it('holds real and sample records, never training ones, and the tombstones, in key order', async () => {
    await genererExemples('u');
    await enregistrerFiche(TABLE, { id: 'reel' }, 'u');
    await enregistrerFiche(TABLE, { id: 'form' }, 'u', true);
    await supprimerFiches(TABLE, ['parti'], 'u');

    const { nom, type, octets } = fichierPaquetSync(await construirePaquetSync());
    expect(nom).toMatch(/^sync-vln-\d{13}\.json$/);
    expect(type).toBe('application/json');
    const texte = new TextDecoder().decode(octets);
    const paquet = JSON.parse(texte);
    expect(texte).toBe(JSON.stringify(paquet, null, 2));
    expect(Object.keys(paquet)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones']);
    expect(Object.keys(paquet.tables)).toEqual(TABLES);
    expect(paquet.tables[TABLE].map((l: { id: string }) => l.id).sort()).toEqual(['ex-module1-1', 'ex-module1-2', 'ex-module1-3', 'reel']);
    expect(paquet.tombstones.map((t: { id: string }) => t.id)).toEqual(['parti']);
  });

  it('is named sync-vln-<ms>.json', () => {
    expect(nomFichierPaquet(1767225600123)).toBe('sync-vln-1767225600123.json');
  });
});

describe('import', () => {
  it('adds, then repeats a deletion once, then changes nothing', async () => {
    // Device A: three records.
    for (const id of ['r1', 'r2', 'r3']) await enregistrerFiche(TABLE, { id, nom_entrepreneur: id }, 'a');
    const premier = await exporterTexte();
    await supprimerFiches(TABLE, ['r2'], 'a');
    const second = await exporterTexte();
    const etatA = await lignes();

    // Device B.
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    const champ = champFichier(premier);
    expect(await importerPaquetSync(champ, 'b')).toEqual({
      message: 'Synchronisation : 3 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
      conflits: [],
    });
    expect(champ.currentTarget.value).toBe('');
    expect(await baseLocale.journal.count()).toBe(0);

    expect((await importerPaquetSync(champFichier(second), 'b'))?.message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await lignes()).toEqual(etatA);
    expect(await baseLocale.journal.toArray()).toMatchObject([
      { utilisateur: 'b', action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=1' },
    ]);

    expect((await importerPaquetSync(champFichier(second), 'b'))?.message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await baseLocale.journal.count()).toBe(1);
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['r2']);
  });

  it('replaces newer rows as they came, and reports rows changed on both sides as conflicts', async () => {
    await enregistrerFiche(TABLE, { id: 'x', nom_entrepreneur: 'départ' }, 'a');
    const depart = await baseLocale.table(TABLE).get('x');
    const paquet = {
      tables: {
        [TABLE]: [
          { ...depart, nom_entrepreneur: 'ailleurs', version_enregistrement: 2, op_uuid: 'op-ailleurs' },
          ligne('neuf', 7, { nom_entrepreneur: 'Neuf' }),
        ],
      },
    };
    await enregistrerFiche(TABLE, { id: 'x', nom_entrepreneur: 'ici' }, 'a');
    const ici = await baseLocale.table(TABLE).get('x');
    const issue = await importerPaquetSync(champFichier(JSON.stringify(paquet)), 'b');
    expect(issue?.message).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
    expect(issue?.conflits).toEqual([{ table: TABLE, id: 'x', local: ici, distant: paquet.tables[TABLE][0], source: 'paquet' }]);
    expect(await baseLocale.table(TABLE).get('neuf')).toEqual(paquet.tables[TABLE][1]);
    expect(await baseLocale.table(TABLE).get('x')).toEqual(ici);

    paquet.tables[TABLE][0].version_enregistrement = 4;
    expect((await importerPaquetSync(champFichier(JSON.stringify(paquet)), 'b'))?.message).toBe(
      'Synchronisation : 0 ajouté(s), 1 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await baseLocale.table(TABLE).get('x')).toEqual(paquet.tables[TABLE][0]);
  });

  it('an id listed twice is one row: the higher version, counted once, one conflict at most', async () => {
    await baseLocale.table(TABLE).put(ligne('x', 2, { nom_entrepreneur: 'ici' }) as never);
    const paquet = {
      tables: {
        [TABLE]: [
          ligne('n', 1, { nom_entrepreneur: 'A' }),
          ligne('n', 3, { nom_entrepreneur: 'B' }),
          ligne('n', 2, { nom_entrepreneur: 'C' }),
          ligne('x', 2, { nom_entrepreneur: 'là', op_uuid: 'o1' }),
          ligne('x', 2, { nom_entrepreneur: 'là-bas', op_uuid: 'o2' }),
        ],
      },
    };
    const issue = await importerPaquetSync(champFichier(JSON.stringify(paquet)), 'b');
    expect(issue?.message).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
    expect(await baseLocale.table(TABLE).get('n')).toMatchObject({ nom_entrepreneur: 'B', version_enregistrement: 3 });
    expect(issue?.conflits.map((c) => c.distant.nom_entrepreneur)).toEqual(['là-bas']);
  });

  it('never turns a real record into a sample nor brings in a training record', async () => {
    await enregistrerFiche(TABLE, { id: 'reel', est_exemple: false }, 'a');
    const paquet = {
      tables: {
        [TABLE]: [
          { id: 'reel', version_enregistrement: 9, est_exemple: true },
          { id: 'forme', version_enregistrement: 1, est_formation: true },
          { id: 'ex-module1-1', version_enregistrement: 1, est_exemple: true },
        ],
      },
    };
    await importerPaquetSync(champFichier(JSON.stringify(paquet)), 'b');
    expect(await baseLocale.table(TABLE).orderBy('id').toArray()).toEqual([
      { id: 'ex-module1-1', version_enregistrement: 1, est_exemple: true },
      { id: 'forme', version_enregistrement: 1, est_formation: false },
      { id: 'reel', version_enregistrement: 9, est_exemple: false },
    ]);
  });

  it('reads only module tables, and a package without tables only applies its tombstones', async () => {
    await baseLocale.comptes.put({ id: 'c1', role: 'proprietaire' });
    await enregistrerFiche(TABLE, { id: 'a' }, 'u');
    const paquet = {
      tables: { comptes: [{ id: 'c1', role: 'administrateur' }] },
      tombstones: [{ table: TABLE, id: 'a', deleted_at: '2026-01-01T00:00:00.000Z', deleted_by: 'x' }],
    };
    expect((await importerPaquetSync(champFichier(JSON.stringify(paquet)), 'b'))?.message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await baseLocale.comptes.get('c1')).toEqual({ id: 'c1', role: 'proprietaire' });
    const { tables: _t, ...sansTables } = paquet;
    await enregistrerFiche(TABLE, { id: 'a' }, 'u');
    expect((await importerPaquetSync(champFichier(JSON.stringify(sansTables)), 'b'))?.message).toContain('1 supprimé(s)');
  });

  it.each<[string, string]>([
    ['a text file', 'Bonjour, ceci est un texte.'],
    ['a list', '[]'],
    ['an object with neither tables nor tombstones', '{"version": 1}'],
    ['tables as a list', '{"tables": []}'],
    ['a row without id', `{"tables": {"${TABLE}": [{"id": "ok"}, {"nom": "x"}]}}`],
    ['a row that is text', `{"tables": {"${TABLE}": ["x"]}}`],
    ['tombstones as text', '{"tombstones": "x"}'],
    ['a tombstone that is a number', '{"tombstones": [1]}'],
  ])('%s: "Fichier de synchronisation invalide." and nothing changes', async (_nom, texte) => {
    await genererExemples('u');
    const avant = [await lignes(), await baseLocale.journal.count(), await lireTombstones()];
    expect(await importerPaquetSync(champFichier(texte), 'b')).toEqual({ message: MESSAGE_PAQUET_INVALIDE, conflits: [] });
    expect([await lignes(), await baseLocale.journal.count(), await lireTombstones()]).toEqual(avant);
  });

  it('does nothing without a file', async () => {
    expect(await importerPaquetSync(champFichier(null), 'b')).toBeNull();
  });
});

describe('merge laws over a whole package', () => {
  it('importing the same package twice equals importing it once', async () => {
    await genererExemples('u');
    await enregistrerFiche(TABLE, { id: 'r', nom_entrepreneur: 'R' }, 'u');
    const paquet = await construirePaquetSync();
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    const texte = JSON.stringify(paquet);
    await importerPaquetSync(champFichier(texte), 'b');
    const une = await lignes();
    expect((await importerPaquetSync(champFichier(texte), 'b'))?.message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    expect(await lignes()).toEqual(une);
  });
});
