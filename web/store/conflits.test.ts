import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from './base';
import { appliquerChangementsTires, type ChangementTire } from './changements-tires';
import { ConflitDeplace, ecrireResolutionConflit } from './conflits';
import { lireConflitsStockes } from './conflits-attente';
import { enregistrerFiche, enregistrerFicheDepuisLigne, supprimerFiches } from './fiches';
import { lireTombstones } from './tombstones';
import type { ConflitSync } from './paquet-sync';

const T = 'membres_farnolt';
const journal = () => baseLocale.journal.orderBy('horodatage').toArray();
const entrees = async () => (await journal()).map((j) => [j.action, j.cible, j.details]);
const ligne = (version: number, nom: string, op = `op-${version}`) => ({ id: 'm1', nom_entrepreneur: nom, version_enregistrement: version, op_uuid: op });
const upsert = (record: ReturnType<typeof ligne>, base: string | null): ChangementTire => ({
  type: 'upsert',
  table: T,
  op_uuid: record.op_uuid,
  record,
  utilisateur: 'kadi',
  base: { regle: 'identite', op: base },
});
const suppression = (op: string, base: string | null): ChangementTire => ({
  type: 'delete',
  table: T,
  op_uuid: op,
  id: 'm1',
  utilisateur: 'kadi',
  base: { regle: 'identite', op: base },
});

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

describe('écriture périmée : vérifiée contre la ligne d’où elle part', () => {
  it('une modification tirée faite depuis une autre ligne attend en conflit stocké ; rien d’écrit ni journalisé, une seule fois', async () => {
    await baseLocale.table(T).put(ligne(3, 'patron', 'op-p'));
    const collab = ligne(3, 'kadi', 'op-k');
    const { conflits } = await appliquerChangementsTires([upsert(collab, 'op-avant')]);
    expect(conflits).toEqual([{ table: T, id: 'm1', local: ligne(3, 'patron', 'op-p'), distant: collab, source: 'wifi', enBase: true }]);
    expect(await baseLocale.table(T).get('m1')).toEqual(ligne(3, 'patron', 'op-p'));
    expect(await journal()).toEqual([]);
    // Pulled again after a crash: stored once.
    await appliquerChangementsTires([upsert(collab, 'op-avant')]);
    expect(await lireConflitsStockes()).toEqual(conflits);
  });

  it('un formulaire ouvert sur une ligne qui a bougé n’écrit rien et rend la ligne stockée, même au même numéro', async () => {
    const v1 = await enregistrerFiche(T, { id: 'm1', nom_entrepreneur: 'a' }, 'patron');
    const v2 = await enregistrerFiche(T, { id: 'm1', nom_entrepreneur: 'b' }, 'kadi');
    expect(await enregistrerFicheDepuisLigne(T, { id: 'm1', nom_entrepreneur: 'c' }, 'patron', false, v1.op_uuid)).toEqual({ ok: false, stockee: v2 });
    // A restore puts an older row back under version 2: its identity is another write.
    await baseLocale.table(T).put({ ...v2, op_uuid: 'op-restauree', nom_entrepreneur: 'restauree' });
    expect(await enregistrerFicheDepuisLigne(T, { id: 'm1', nom_entrepreneur: 'c' }, 'patron', false, v2.op_uuid)).toMatchObject({ ok: false });
    expect(await enregistrerFicheDepuisLigne(T, { id: 'm1', nom_entrepreneur: 'c' }, 'patron', false, 'op-restauree')).toMatchObject({
      ok: true,
      fiche: { nom_entrepreneur: 'c', version_enregistrement: 3, cree_le: v1.cree_le },
    });
  });
});

describe('résolution contre la ligne montrée', () => {
  const conflit = (): ConflitSync => ({ table: T, id: 'm1', local: ligne(3, 'patron'), distant: ligne(3, 'kadi', 'op-k'), source: 'wifi', enBase: true });

  it('la ligne stockée a bougé : rien d’écrit ni journalisé, la ligne courante rendue', async () => {
    await baseLocale.table(T).put(ligne(4, 'moussa', 'op-m'));
    const erreur = await ecrireResolutionConflit(conflit(), { ...ligne(4, 'kadi'), op_uuid: 'r' }, 'patron', 'CONFLIT_RESOLU_DISTANT', 'version=4').catch((e: unknown) => e);
    expect(erreur).toBeInstanceOf(ConflitDeplace);
    expect((erreur as ConflitDeplace).courante).toEqual(ligne(4, 'moussa', 'op-m'));
    expect(await baseLocale.table(T).get('m1')).toEqual(ligne(4, 'moussa', 'op-m'));
    expect(await journal()).toEqual([]);
  });

  it('la ligne stockée inchangée : écrite avec son entrée, et le conflit stocké oublié avec elle', async () => {
    await baseLocale.table(T).put(ligne(3, 'patron'));
    await appliquerChangementsTires([upsert(conflit().distant as ReturnType<typeof ligne>, 'op-2')]);
    expect(await lireConflitsStockes()).toHaveLength(1);
    await ecrireResolutionConflit(conflit(), { ...ligne(4, 'kadi'), op_uuid: 'r' }, 'patron', 'CONFLIT_RESOLU_DISTANT', 'version=4');
    expect(await baseLocale.table(T).get('m1')).toEqual({ ...ligne(4, 'kadi'), op_uuid: 'r' });
    expect((await journal()).map((j) => [j.action, j.details])).toEqual([['CONFLIT_RESOLU_DISTANT', 'version=4']]);
    expect(await lireConflitsStockes()).toEqual([]);
  });

  it('la fiche supprimée entre-temps : déplacée ; remontrée sans ligne, garder ce côté n’écrit rien', async () => {
    const erreur = await ecrireResolutionConflit(conflit(), ligne(4, 'patron'), 'p', 'CONFLIT_RESOLU_LOCAL', 'version=4').catch((e: unknown) => e);
    expect((erreur as ConflitDeplace).courante).toBeUndefined();
    await ecrireResolutionConflit({ ...conflit(), local: { id: 'm1' } }, null, 'p', 'CONFLIT_RESOLU_LOCAL', 'version=4');
    expect(await baseLocale.table(T).count()).toBe(0);
    expect(await journal()).toEqual([]);
  });
});

describe('suppression face à une modification jamais vue', () => {
  it('une suppression tirée faite depuis une autre ligne attend en conflit (qui dit qui a supprimé) ; depuis la ligne stockée, elle supprime', async () => {
    await baseLocale.table(T).put(ligne(3, 'patron', 'op-p'));
    const { conflits } = await appliquerChangementsTires([suppression('op-s', 'op-avant')]);
    expect(conflits).toEqual([
      { table: T, id: 'm1', local: ligne(3, 'patron', 'op-p'), distant: { id: 'm1', op_uuid: 'op-s' }, source: 'wifi', enBase: true, supprime: { deleted_by: 'kadi' } },
    ]);
    expect(await baseLocale.table(T).get('m1')).toEqual(ligne(3, 'patron', 'op-p'));
    expect(await journal()).toEqual([]);
    expect(await appliquerChangementsTires([suppression('op-s2', 'op-p')])).toEqual({ ecrits: 1, conflits: [] });
    expect(await baseLocale.table(T).get('m1')).toBeUndefined();
    expect(await lireTombstones()).toMatchObject([{ table: T, id: 'm1', deleted_by: 'kadi' }]);
    // Two conflicts on the record (the deletion and the earlier one) both still wait.
    expect(await lireConflitsStockes()).toHaveLength(1);
  });

  it.each([
    ['la suppression gardée : la ligne supprimée avec sa pierre tombale et l’entrée', 'distant', undefined, 'CONFLIT_RESOLU_DISTANT'],
    ['la ligne du patron gardée : écrite une version au-dessus, sans pierre tombale', 'local', 'patron', 'CONFLIT_RESOLU_LOCAL'],
  ] as const)('un conflit de suppression tirée réglé, %s', async (_cas, choix, nom, action) => {
    await baseLocale.table(T).put(ligne(3, 'patron'));
    const { conflits } = await appliquerChangementsTires([suppression('op-s', 'op-avant')]);
    const ecrite = choix === 'local' ? { ...ligne(4, 'patron'), op_uuid: 'r' } : null;
    await ecrireResolutionConflit(conflits[0], ecrite, 'patron', action, 'version=4');
    expect((await baseLocale.table(T).get('m1'))?.nom_entrepreneur).toBe(nom);
    expect(await lireTombstones()).toHaveLength(choix === 'local' ? 0 : 1);
    expect(await entrees()).toEqual([[action, `${T}:m1`, 'version=4']]);
    expect(await lireConflitsStockes()).toEqual([]);
  });

  it('un formulaire ouvert sur une fiche supprimée depuis n’écrit rien et dit qui l’a supprimée ; un formulaire neuf crée toujours', async () => {
    const v1 = await enregistrerFiche(T, { id: 'm1', nom_entrepreneur: 'a' }, 'patron');
    await supprimerFiches(T, ['m1'], 'kadi');
    expect(await enregistrerFicheDepuisLigne(T, { id: 'm1', nom_entrepreneur: 'c' }, 'patron', false, v1.op_uuid)).toEqual({
      ok: false,
      stockee: undefined,
      tombstone: { deleted_at: expect.any(String), deleted_by: 'kadi' },
    });
    expect(await baseLocale.table(T).count()).toBe(0);
    expect(await enregistrerFiche(T, { id: 'm2', nom_entrepreneur: 'neuve' }, 'patron')).toMatchObject({ version_enregistrement: 1 });
  });

  it('le formulaire gardé sur la suppression ramène la fiche et efface sa pierre tombale ; la suppression gardée n’écrit rien', async () => {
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
