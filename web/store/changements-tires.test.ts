import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale } from './base';
import { appliquerChangementsTires, CLE_TIRAGE_ECRIT, type ChangementTire } from './changements-tires';
import { ecrireResolutionConflit } from './conflits';
import { lireConflitsStockes } from './conflits-attente';
import { supprimerFiches } from './fiches';
import { verifierChaineJournal } from './journal';
import { lireTombstones } from './tombstones';

const T = 'membres_farnolt';
const journal = async () => (await baseLocale.journal.orderBy('horodatage').toArray()).map((j) => [j.utilisateur, j.action, j.cible, j.details]);

let numero = 0;
function modif(op: string, base: string | null | { version: number | null }, nom = op, id = 'm1'): ChangementTire {
  return {
    numero: ++numero,
    type: 'upsert',
    table: T,
    op_uuid: op,
    record: { id, nom_entrepreneur: nom, op_uuid: op, version_enregistrement: 9 },
    utilisateur: 'kadi',
    base: typeof base === 'object' && base !== null ? { regle: 'numero', version: base.version } : { regle: 'identite', op: base },
  };
}
const suppr = (op: string, base: string | null, id = 'm1'): ChangementTire => ({
  numero: ++numero,
  type: 'delete',
  table: T,
  op_uuid: op,
  id,
  utilisateur: 'kadi',
  base: { regle: 'identite', op: base },
});

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  await baseLocale.table(T).put({ id: 'm1', nom_entrepreneur: 'depart', op_uuid: 'op-0', version_enregistrement: 1, cree_le: '2026-01-01T00:00:00.000Z' });
});

describe('un lot de modifications tirées', () => {
  it('deux modifications successives d’une personne : les deux écrites, une entrée chacune, aucun faux conflit ; rejouées, rien', async () => {
    const lot = [modif('op-1', 'op-0'), modif('op-2', 'op-1'), suppr('op-3', 'op-2', 'm1'), modif('op-4', null, 'neuve', 'm2')];
    expect(await appliquerChangementsTires(lot)).toEqual({ ecrits: 4, conflits: [] });
    expect(await baseLocale.table(T).get('m1')).toBeUndefined();
    expect(await baseLocale.table(T).get('m2')).toMatchObject({ nom_entrepreneur: 'neuve', op_uuid: 'op-4', version_enregistrement: 1 });
    const apres = await journal();
    expect(apres).toEqual([
      ['kadi', 'MODIFICATION', `${T}:m1`, 'version=2'],
      ['kadi', 'MODIFICATION', `${T}:m1`, 'version=3'],
      ['kadi', 'SUPPRESSION_GROUPEE', T, 'nb=1'],
      ['kadi', 'CREATION', `${T}:m2`, 'version=1'],
    ]);
    // The same entries handed over again (the confirmation was lost): already applied, all of them,
    // also the first edit, whose row the second one replaced.
    expect(await appliquerChangementsTires(lot, lot[0].numero)).toEqual({ ecrits: 0, conflits: [] });
    expect(await journal()).toEqual(apres);
    // Once the host confirmed them (a pull starts above them), they are no longer remembered.
    await appliquerChangementsTires([modif('op-5', 'op-4', 'suite', 'm2')], numero);
    expect((await baseLocale.meta.get(CLE_TIRAGE_ECRIT))?.valeur).toEqual([[numero, 'op-5']]);
    expect(await lireTombstones()).toMatchObject([{ table: T, id: 'm1', deleted_by: 'kadi' }]);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 5 });
  });

  it('une modification d’une fiche supprimée chez le patron attend, avec qui l’a supprimée : la fiche ne revient pas seule', async () => {
    await supprimerFiches(T, ['m1'], 'patron');
    const { conflits } = await appliquerChangementsTires([modif('op-1', 'op-0', 'de kadi')]);
    expect(conflits).toEqual([
      {
        table: T,
        id: 'm1',
        local: { id: 'm1' },
        distant: expect.objectContaining({ nom_entrepreneur: 'de kadi' }),
        source: 'wifi',
        enBase: true,
        supprime: { deleted_at: expect.any(String), deleted_by: 'patron' },
      },
    ]);
    expect(await baseLocale.table(T).get('m1')).toBeUndefined();
    // A person's choice over the deletion ("keep mine") names that deletion, and brings the record
    // back; a creation forced over it, as pages sent before, names none and is a question again.
    const [tombe] = await lireTombstones();
    expect(tombe.op_uuid).toMatch(/^[0-9a-f-]{36}$/);
    const force = (op: string, base: string | null): ChangementTire => ({ ...modif(op, base, 'ramenee'), base: { regle: 'identite', op: base, force: true } });
    expect(await appliquerChangementsTires([force('op-2', null)])).toMatchObject({ ecrits: 0 });
    expect(await appliquerChangementsTires([force('op-3', tombe.op_uuid!)])).toMatchObject({ ecrits: 1 });
    expect(await baseLocale.table(T).get('m1')).toMatchObject({ nom_entrepreneur: 'ramenee' });
    expect(await lireTombstones()).toEqual([]);
  });

  it('un choix « garder » déjà écrit, remis après une nouvelle suppression (l’hôte l’avait oublié) : un conflit, la fiche ne revient pas', async () => {
    await appliquerChangementsTires([suppr('op-sup-1', 'op-0')]);
    const choix: ChangementTire = { ...modif('op-choix', 'op-sup-1', 'ramenee'), base: { regle: 'identite', op: 'op-sup-1', force: true } };
    expect(await appliquerChangementsTires([choix])).toMatchObject({ ecrits: 1 });
    // The owner deletes the record again, then the same choice comes once more under a new number,
    // the first one long confirmed.
    await supprimerFiches(T, ['m1'], 'patron');
    const encore = { ...choix, numero: ++numero };
    const { ecrits, conflits } = await appliquerChangementsTires([encore], encore.numero);
    expect(ecrits).toBe(0);
    expect(conflits).toMatchObject([{ id: 'm1', local: { id: 'm1' }, supprime: { deleted_by: 'patron' } }]);
    expect(await baseLocale.table(T).get('m1')).toBeUndefined();
  });

  it.each([
    ['modifiée', () => baseLocale.table(T).put({ id: 'm1', nom_entrepreneur: 'patron', op_uuid: 'op-p', version_enregistrement: 2 })],
    ['supprimée', () => supprimerFiches(T, ['m1'], 'patron')],
  ])('une modification en conflit avec une fiche %s, réglée par le patron puis remise par l’hôte (confirmation perdue) : pas de second conflit', async (_, avant) => {
    await avant();
    const lot = [modif('op-1', 'op-0', 'de kadi')];
    const [conflit] = (await appliquerChangementsTires(lot)).conflits;
    await ecrireResolutionConflit(conflit, { id: 'm1', nom_entrepreneur: 'de kadi', op_uuid: 'op-r', version_enregistrement: 3 }, 'patron', 'CONFLIT_RESOLU_DISTANT', 'version=3');
    const apres = await journal();
    expect(await appliquerChangementsTires(lot, lot[0].numero)).toEqual({ ecrits: 0, conflits: [] });
    expect(await lireConflitsStockes()).toEqual([]);
    expect(await baseLocale.table(T).get('m1')).toMatchObject({ op_uuid: 'op-r' });
    expect(await journal()).toEqual(apres);
  });

  it('deux conflits sur une fiche restent deux : aucun ne remplace l’autre', async () => {
    await baseLocale.table(T).put({ id: 'm1', nom_entrepreneur: 'patron', op_uuid: 'op-p', version_enregistrement: 2 });
    await appliquerChangementsTires([modif('op-1', 'op-0', 'premiere'), suppr('op-2', 'op-0')]);
    await appliquerChangementsTires([modif('op-3', 'op-0', 'troisieme')]);
    const attente = await lireConflitsStockes();
    expect(attente.map((c) => c.distant.op_uuid)).toEqual(['op-1', 'op-2', 'op-3']);
  });

  it('sans base_op, la règle des numéros d’avant : une version vue plus ancienne attend, une version à jour s’écrit', async () => {
    await baseLocale.table(T).put({ id: 'm1', nom_entrepreneur: 'patron', op_uuid: 'op-p', version_enregistrement: 3 });
    expect((await appliquerChangementsTires([modif('op-1', { version: 2 })])).conflits).toHaveLength(1);
    expect(await appliquerChangementsTires([modif('op-2', { version: 3 })])).toMatchObject({ ecrits: 1, conflits: [] });
    expect(await baseLocale.table(T).get('m1')).toMatchObject({ op_uuid: 'op-2', version_enregistrement: 4 });
  });

  it('une ligne ancienne gardée sous le nombre que son id écrit est trouvée, récrite sous son id en texte', async () => {
    await baseLocale.table(T).clear();
    await baseLocale.table(T).put({ id: 5, nom_entrepreneur: 'ancienne', op_uuid: 'op-a', version_enregistrement: 1 } as never);
    expect(await appliquerChangementsTires([modif('op-1', 'op-a', 'recente', '5')])).toMatchObject({ ecrits: 1 });
    expect(await baseLocale.table(T).toArray()).toEqual([expect.objectContaining({ id: '5', nom_entrepreneur: 'recente' })]);
  });

  it('une écriture refusée par la base annule tout le lot : ni ligne, ni pierre tombale, ni entrée, ni conflit', async () => {
    const illisible = modif('op-2', 'op-1') as Extract<ChangementTire, { type: 'upsert' }>;
    (illisible.record as Record<string, unknown>).photo = () => undefined;
    await expect(appliquerChangementsTires([modif('op-1', 'op-0'), suppr('op-9', 'op-x', 'm9'), illisible])).rejects.toThrow();
    expect(await baseLocale.table(T).get('m1')).toMatchObject({ op_uuid: 'op-0' });
    expect(await journal()).toEqual([]);
    expect(await lireTombstones()).toEqual([]);
  });

  it('une valeur de pierres tombales qui n’est pas une liste : laissée par les écritures, remplacée par une suppression', async () => {
    await baseLocale.meta.put({ cle: 'tombstones_sync', valeur: 'abîmée' });
    await appliquerChangementsTires([modif('op-1', 'op-0')]);
    expect((await baseLocale.meta.get('tombstones_sync'))?.valeur).toBe('abîmée');
    await appliquerChangementsTires([suppr('op-2', 'op-1')]);
    expect(await lireTombstones()).toMatchObject([{ table: T, id: 'm1' }]);
  });
});
