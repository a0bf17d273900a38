import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from './base';
import { ConflitDeplace, ecrireResolutionConflit } from './conflits';
import { lireConflitsStockes } from './conflits-attente';
import { appliquerFicheTiree, appliquerSuppressionTiree, enregistrerFiche, enregistrerFicheDepuisVersion, supprimerFiches } from './fiches';
import { lireTombstones } from './tombstones';
import type { ConflitSync } from './paquet-sync';

const T = 'membres_farnolt';
const journal = () => baseLocale.journal.orderBy('horodatage').toArray();
const entrees = async () => (await journal()).map((j) => [j.action, j.cible, j.details]);
const ligne = (version: number, nom: string, op = `op-${version}`) => ({ id: 'm1', nom_entrepreneur: nom, version_enregistrement: version, op_uuid: op });

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

describe('stale write: a change checked against the version it was made from', () => {
  it('a pulled change older than the owner’s row waits as a stored conflict; nothing written, nothing journalled', async () => {
    await baseLocale.table(T).put(ligne(3, 'patron'));
    const collab = { ...ligne(3, 'kadi', 'op-k'), version_enregistrement: 3 };
    const issue = await appliquerFicheTiree(T, collab, 'kadi', 2);
    expect(issue).toEqual({ ok: false, conflit: { table: T, id: 'm1', local: ligne(3, 'patron'), distant: collab, source: 'wifi', enBase: true } });
    expect(await baseLocale.table(T).get('m1')).toEqual(ligne(3, 'patron'));
    expect(await journal()).toEqual([]);
    // Pulled again after a crash: stored once; at its own base it is written, and a replay is a no-op.
    await appliquerFicheTiree(T, collab, 'kadi', 2);
    expect(await lireConflitsStockes()).toEqual([issue.ok ? null : issue.conflit]);
    expect(await appliquerFicheTiree(T, collab, 'kadi', 3)).toMatchObject({ ok: true, fiche: { nom_entrepreneur: 'kadi', version_enregistrement: 4 } });
    expect(await appliquerFicheTiree(T, collab, 'kadi', 1)).toMatchObject({ ok: true, fiche: { version_enregistrement: 4 } });
  });

  it('a form saved from version 1 after version 2 landed writes nothing and hands back the stored row', async () => {
    const v1 = await enregistrerFiche(T, { id: 'm1', nom_entrepreneur: 'a' }, 'patron');
    const v2 = await enregistrerFiche(T, { id: 'm1', nom_entrepreneur: 'b' }, 'kadi');
    expect(await enregistrerFicheDepuisVersion(T, { id: 'm1', nom_entrepreneur: 'c' }, 'patron', false, 1)).toEqual({ ok: false, stockee: v2 });
    expect(await enregistrerFicheDepuisVersion(T, { id: 'm1', nom_entrepreneur: 'c' }, 'patron', false, 2)).toMatchObject({
      ok: true,
      fiche: { nom_entrepreneur: 'c', version_enregistrement: 3, cree_le: v1.cree_le },
    });
  });
});

describe('resolution against the row the dialog showed', () => {
  const conflit = (): ConflitSync => ({ table: T, id: 'm1', local: ligne(3, 'patron'), distant: ligne(3, 'kadi', 'op-k'), source: 'wifi', enBase: true });

  it('the stored row moved: nothing written, nothing journalled, the current row given back', async () => {
    await baseLocale.table(T).put(ligne(4, 'moussa', 'op-m'));
    const erreur = await ecrireResolutionConflit(conflit(), { ...ligne(4, 'kadi'), op_uuid: 'r' }, 'patron', 'CONFLIT_RESOLU_DISTANT', 'version=4').catch((e: unknown) => e);
    expect(erreur).toBeInstanceOf(ConflitDeplace);
    expect((erreur as ConflitDeplace).courante).toEqual(ligne(4, 'moussa', 'op-m'));
    expect(await baseLocale.table(T).get('m1')).toEqual(ligne(4, 'moussa', 'op-m'));
    expect(await journal()).toEqual([]);
  });

  it('the stored row unchanged: written with its entry, and the stored conflict forgotten with it', async () => {
    await baseLocale.table(T).put(ligne(3, 'patron'));
    await appliquerFicheTiree(T, conflit().distant, 'kadi', 2);
    await ecrireResolutionConflit(conflit(), { ...ligne(4, 'kadi'), op_uuid: 'r' }, 'patron', 'CONFLIT_RESOLU_DISTANT', 'version=4');
    expect(await baseLocale.table(T).get('m1')).toEqual({ ...ligne(4, 'kadi'), op_uuid: 'r' });
    expect((await journal()).map((j) => [j.action, j.details])).toEqual([['CONFLIT_RESOLU_DISTANT', 'version=4']]);
    expect(await lireConflitsStockes()).toEqual([]);
  });

  it('the record deleted meanwhile: moved; shown again with no row, keeping that side writes nothing', async () => {
    const erreur = await ecrireResolutionConflit(conflit(), ligne(4, 'patron'), 'p', 'CONFLIT_RESOLU_LOCAL', 'version=4').catch((e: unknown) => e);
    expect((erreur as ConflitDeplace).courante).toBeUndefined();
    await ecrireResolutionConflit({ ...conflit(), local: { id: 'm1' } }, null, 'p', 'CONFLIT_RESOLU_LOCAL', 'version=4');
    expect(await baseLocale.table(T).count()).toBe(0);
    expect(await journal()).toEqual([]);
  });
});

describe('deletion against an edit it never saw', () => {
  it('a pulled deletion made from an older version waits as a conflict; at or above the row’s version it deletes', async () => {
    await baseLocale.table(T).put(ligne(3, 'patron'));
    for (const base of [2, null]) {
      expect(await appliquerSuppressionTiree(T, 'm1', 'kadi', base)).toEqual({
        ok: false,
        conflit: { table: T, id: 'm1', local: ligne(3, 'patron'), distant: { id: 'm1' }, source: 'wifi', enBase: true },
      });
    }
    expect(await baseLocale.table(T).get('m1')).toEqual(ligne(3, 'patron'));
    expect(await lireConflitsStockes()).toHaveLength(1);
    expect(await journal()).toEqual([]);
    expect(await appliquerSuppressionTiree(T, 'm1', 'kadi', 3)).toEqual({ ok: true });
    expect(await baseLocale.table(T).get('m1')).toBeUndefined();
    expect(await lireTombstones()).toMatchObject([{ table: T, id: 'm1', deleted_by: 'kadi' }]);
    // Gone already: the deletion stands whatever it was made from.
    expect(await appliquerSuppressionTiree(T, 'm1', 'kadi', null)).toEqual({ ok: true });
  });

  it.each([
    ['the deletion kept: the row deleted with its tombstone and the entry', 'distant', undefined, 'CONFLIT_RESOLU_DISTANT'],
    ['the owner’s row kept: written one version up, no tombstone', 'local', 'patron', 'CONFLIT_RESOLU_LOCAL'],
  ] as const)('a pulled deletion’s conflict settled, %s', async (_cas, choix, nom, action) => {
    await baseLocale.table(T).put(ligne(3, 'patron'));
    const issue = await appliquerSuppressionTiree(T, 'm1', 'kadi', 2);
    if (issue.ok) throw new Error('conflit attendu');
    const ecrite = choix === 'local' ? { ...ligne(4, 'patron'), op_uuid: 'r' } : null;
    await ecrireResolutionConflit(issue.conflit, ecrite, 'patron', action, 'version=4');
    expect((await baseLocale.table(T).get('m1'))?.nom_entrepreneur).toBe(nom);
    expect(await lireTombstones()).toHaveLength(choix === 'local' ? 0 : 1);
    expect(await entrees()).toEqual([[action, `${T}:m1`, 'version=4']]);
    expect(await lireConflitsStockes()).toEqual([]);
  });

  it('a form opened on a record deleted since writes nothing and answers no row; a new record’s form still creates', async () => {
    await enregistrerFiche(T, { id: 'm1', nom_entrepreneur: 'a' }, 'patron');
    await supprimerFiches(T, ['m1'], 'kadi');
    expect(await enregistrerFicheDepuisVersion(T, { id: 'm1', nom_entrepreneur: 'c' }, 'patron', false, 1)).toEqual({ ok: false, stockee: undefined });
    expect(await baseLocale.table(T).count()).toBe(0);
    expect(await enregistrerFiche(T, { id: 'm2', nom_entrepreneur: 'neuve' }, 'patron')).toMatchObject({ version_enregistrement: 1 });
  });

  it('the form kept over the deletion brings the record back and clears its tombstone; the deletion kept writes nothing', async () => {
    await enregistrerFiche(T, { id: 'm1', nom_entrepreneur: 'a' }, 'patron');
    await supprimerFiches(T, ['m1'], 'kadi');
    const avant = await entrees();
    const conflit: ConflitSync = { table: T, id: 'm1', local: { id: 'm1', nom_entrepreneur: 'c' }, distant: { id: 'm1' }, source: 'wifi', stockee: 'distant', enBase: true };
    await ecrireResolutionConflit(conflit, null, 'patron', 'CONFLIT_RESOLU_DISTANT', 'version=2');
    expect(await entrees()).toEqual(avant);
    expect(await baseLocale.table(T).count()).toBe(0);
    await ecrireResolutionConflit(conflit, { ...ligne(2, 'c'), op_uuid: 'r' }, 'patron', 'CONFLIT_RESOLU_LOCAL', 'version=2');
    expect(await baseLocale.table(T).get('m1')).toEqual({ ...ligne(2, 'c'), op_uuid: 'r' });
    expect(await lireTombstones()).toEqual([]);
    expect((await entrees()).slice(avant.length)).toEqual([['CONFLIT_RESOLU_LOCAL', `${T}:m1`, 'version=2']]);
  });
});
