import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from './base';
import { ConflitDeplace, ecrireResolutionConflit } from './conflits';
import { lireConflitsStockes } from './conflits-attente';
import { appliquerFicheTiree, enregistrerFiche, enregistrerFicheDepuisVersion } from './fiches';
import type { ConflitSync } from './paquet-sync';

const T = 'membres_farnolt';
const journal = () => baseLocale.journal.orderBy('horodatage').toArray();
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
