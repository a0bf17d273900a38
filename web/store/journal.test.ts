import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from './base';
import { enregistrerFiche } from './fiches';
import {
  CLE_ANCRE_JOURNAL,
  HASH_INITIAL,
  journaliser,
  lireDernieresEntreesJournal,
  lireDerniereEntree,
  texteHache,
  utilisateurActeur,
  verifierChaineJournal,
} from './journal';
import type { ActionJournal } from './journal';
import type { EntreeJournal } from './types';

const TABLE = 'membres_farnolt';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

const journalEnOrdre = () => baseLocale.journal.orderBy('horodatage').toArray();

describe('hash rule', () => {
  it('hashes the six fields joined by "|" (known answer)', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(Date.UTC(2026, 0, 2, 3, 4, 5, 6));
    const e = await journaliser('proprietaire', 'INITIALISATION', 'appareil_maitre', 'Club Farnolt');
    expect(e.hash_precedent).toBe(HASH_INITIAL);
    expect(e.horodatage).toBe('2026-01-02T03:04:05.006Z');
    expect(texteHache(e)).toBe(
      `${'0'.repeat(64)}|2026-01-02T03:04:05.006Z|proprietaire|INITIALISATION|appareil_maitre|Club Farnolt`,
    );
    // printf '%s' "<that text>" | sha256sum
    expect(e.hash_courant).toBe('875b2cf442285feae9d332e25c9de7b777a1d9d4d3dcf7324c5adbb7938117dd');
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 1 });
  });

  it('an empty text and a blank hash differently', async () => {
    const a = await journaliser('u', 'MAJ_PARAMETRES', 'structure', '');
    await baseLocale.journal.clear();
    const b = await journaliser('u', 'MAJ_PARAMETRES', 'structure', ' ');
    expect(a.hash_courant).not.toBe(b.hash_courant);
  });

  it('an empty journal is intact with total 0', async () => {
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 0 });
  });

  it('refuses an action code outside the list', async () => {
    await expect(journaliser('u', 'EFFACER_TOUT' as ActionJournal, 'x', 'y')).rejects.toThrow(
      'Action de journal inconnue',
    );
    expect(await baseLocale.journal.count()).toBe(0);
  });

  it('the acting user is the unlocked account, else the owner', () => {
    expect(utilisateurActeur('awa.k')).toBe('awa.k');
    expect(utilisateurActeur('')).toBe('proprietaire');
    expect(utilisateurActeur(null)).toBe('proprietaire');
  });
});

describe('tampering', () => {
  async function chaineDeCinq(): Promise<EntreeJournal[]> {
    for (let i = 0; i < 5; i++) await journaliser(`u${i}`, 'MAJ_PARAMETRES', 'structure', `nom=${i}`);
    return journalEnOrdre();
  }

  const champs = ['hash_precedent', 'horodatage', 'utilisateur', 'action', 'cible', 'details', 'hash_courant'] as const;
  it.each(champs)('changing %s of entry k reports k', async (champ) => {
    const entrees = await chaineDeCinq();
    const k = 2;
    // A changed time keeps the entry at its position, so the hash is what is tested, not the order.
    const valeur = champ === 'horodatage' ? entrees[k].horodatage.replace('Z', '1Z') : entrees[k][champ] + 'x';
    await baseLocale.journal.update(entrees[k].id, { [champ]: valeur });
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 5, anomalieIndex: k });
  });

  it('changing only the id keeps the chain intact', async () => {
    const entrees = await chaineDeCinq();
    await baseLocale.journal.delete(entrees[1].id);
    await baseLocale.journal.add({ ...entrees[1], id: 'autre-id' });
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 5 });
  });

  it('deleting an entry in the middle makes the next one the anomaly', async () => {
    const entrees = await chaineDeCinq();
    await baseLocale.journal.delete(entrees[2].id);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 2 });
  });

  it('a field that is no longer text is an anomaly', async () => {
    const entrees = await chaineDeCinq();
    await baseLocale.journal.update(entrees[3].id, { details: 42 as unknown as string });
    expect(await verifierChaineJournal()).toMatchObject({ intact: false, anomalieIndex: 3 });
  });
});

describe('ordering under load', () => {
  it('keeps writing order when the clock does not move', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(Date.UTC(2026, 5, 1));
    for (let i = 0; i < 20; i++) await journaliser('u', 'MAJ_PARAMETRES', 'structure', `n=${i}`);
    const entrees = await journalEnOrdre();
    expect(entrees.map((e) => e.details)).toEqual(Array.from({ length: 20 }, (_, i) => `n=${i}`));
    expect(entrees[19].horodatage).toBe('2026-06-01T00:00:00.019Z');
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 20 });
  });

  it('keeps increasing when the clock steps back', async () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(Date.UTC(2026, 5, 1, 12));
    await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'avant');
    now.mockReturnValue(Date.UTC(2026, 5, 1, 11));
    const apres = await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'apres');
    expect(apres.horodatage).toBe('2026-06-01T12:00:00.001Z');
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 2 });
  });

  it('50 parallel entries and 20 parallel record writes leave one unbroken chain', async () => {
    await Promise.all([
      ...Array.from({ length: 50 }, (_, i) => journaliser('u', 'MAJ_PARAMETRES', 'structure', `n=${i}`)),
      ...Array.from({ length: 20 }, (_, i) => enregistrerFiche(TABLE, { nom_entrepreneur: `M${i}` }, 'u')),
    ]);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 70 });
    expect(await baseLocale.table(TABLE).count()).toBe(20);
  });
});

describe('entries the time index cannot see, and a missing tail', () => {
  async function chaine(n: number): Promise<EntreeJournal[]> {
    for (let i = 0; i < n; i++) await journaliser('u', 'MAJ_PARAMETRES', 'structure', `nom=${i}`);
    return journalEnOrdre();
  }
  // Replaces a stored entry as a hand edit in the browser's storage would, through no store function.
  const remplacer = (e: EntreeJournal, champs: Record<string, unknown>) =>
    baseLocale.journal.put({ ...e, ...champs } as unknown as EntreeJournal);

  it.each<[string, Record<string, unknown>]>([
    ['null', { horodatage: null }],
    ['absent', { horodatage: undefined }],
    ['a number', { horodatage: 5 }],
  ])('an entry whose horodatage is %s is the anomaly at its own place, and counts', async (_nom, champs) => {
    const entrees = await chaine(6);
    await remplacer(entrees[3], champs);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 6, anomalieIndex: 3 });
    // The next entry does not chain past it: the break stays where it is.
    await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'apres');
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 7, anomalieIndex: 3 });
  });

  it('the next entry follows an unreadable last entry rather than the one before it', async () => {
    const entrees = await chaine(3);
    await remplacer(entrees[2], { horodatage: null });
    expect(await lireDerniereEntree()).toMatchObject({ id: entrees[2].id });
    const suivante = await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'apres');
    expect(suivante.hash_precedent).toBe(entrees[2].hash_courant);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 2 });
  });

  it.each([
    [1, 5],
    [2, 4],
    [6, 0],
  ])('deleting the last %i of 6 entries is an anomaly where the first missing one stood (%i)', async (n, index) => {
    const entrees = await chaine(6);
    await baseLocale.journal.bulkDelete(entrees.slice(6 - n).map((e) => e.id));
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 6 - n, anomalieIndex: index });
    // Writing on does not erase the evidence.
    await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'apres');
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 7 - n, anomalieIndex: index });
  });

  it("an entry written in a caller's transaction without meta chains, and the anchor catches up", async () => {
    await chaine(2);
    // As the first run writes the owner's account, the settings and INITIALISATION together.
    await baseLocale.transaction('rw', baseLocale.comptes, baseLocale.journal, async () => {
      await baseLocale.comptes.add({ id: 'c1' });
      await journaliser('chef', 'INITIALISATION', 'appareil_maitre', 'Club');
    });
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 3 });
    await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'apres');
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 4 });
    expect((await baseLocale.meta.get(CLE_ANCRE_JOURNAL))?.valeur).toMatchObject({ total: 4 });
    await baseLocale.journal.delete((await journalEnOrdre())[3].id);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 3, anomalieIndex: 3 });
  });

  it('a journal older than the anchor verifies, then anchors at its next entry', async () => {
    const entrees = await chaine(4);
    await baseLocale.meta.delete(CLE_ANCRE_JOURNAL);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 4 });
    await journaliser('u', 'MAJ_PARAMETRES', 'structure', 'apres');
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 5 });
    expect((await baseLocale.meta.get(CLE_ANCRE_JOURNAL))?.valeur).toMatchObject({ total: 5 });
    await baseLocale.journal.delete((await journalEnOrdre())[4].id);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 4 });
    expect(entrees).toHaveLength(4);
  });

  it('record writes and plain entries keep one anchor', async () => {
    await Promise.all([
      ...Array.from({ length: 10 }, (_, i) => journaliser('u', 'MAJ_PARAMETRES', 'structure', `n=${i}`)),
      ...Array.from({ length: 10 }, (_, i) => enregistrerFiche(TABLE, { nom_entrepreneur: `M${i}` }, 'u')),
    ]);
    const dernier = (await journalEnOrdre()).at(-1);
    expect((await baseLocale.meta.get(CLE_ANCRE_JOURNAL))?.valeur).toEqual({ hash_courant: dernier?.hash_courant, total: 20 });
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 20 });
  });
});

describe('the newest entries, for the journal screen', () => {
  it('reads the 80 latest on the time index, newest first, without reading the whole table', async () => {
    const ecrites: EntreeJournal[] = [];
    for (let i = 0; i < 84; i++) ecrites.push(await journaliser('u', 'MAJ_PARAMETRES', 'structure', `n=${i}`));
    const toutLire = vi.spyOn(baseLocale.journal, 'toArray');
    const lues = await lireDernieresEntreesJournal();
    expect(toutLire).not.toHaveBeenCalled();
    expect(lues.map((e) => e.details)).toEqual(ecrites.slice(4).reverse().map((e) => e.details));
    expect(await lireDernieresEntreesJournal(3)).toHaveLength(3);
  });

  it('an empty journal gives no entry', async () => {
    expect(await lireDernieresEntreesJournal()).toEqual([]);
  });
});
