import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseLocale } from './base';
import { CLE_SAUVEGARDE_PREVENTIVE, sauvegardePreventive, type SauvegardePreventive } from './sauvegarde-preventive';

const journal = async () => (await baseLocale.journal.orderBy('horodatage').toArray()).map((e) => [e.action, e.cible, e.details]);
const copie = async () => (await baseLocale.meta.get(CLE_SAUVEGARDE_PREVENTIVE))?.valeur as SauvegardePreventive | undefined;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(() => vi.restoreAllMocks());

describe('sauvegardePreventive', () => {
  it('copie les cinq tables, la structure et le nombre de comptes ; la seconde remplace la première', async () => {
    await baseLocale.table('membres_farnolt').bulkPut([
      { id: 'm1', est_exemple: true },
      { id: 'm2', est_formation: true },
    ]);
    await baseLocale.table('caisse_solidarite_entrepreneurs').put({ id: 'c1' });
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Club Avenir' } });
    await baseLocale.comptes.bulkPut([{ id: 'a' }, { id: 'b' }]);

    const premiere = await sauvegardePreventive('chef');
    expect(premiere).toMatchObject({ ok: true, totalFiches: 3 });
    await baseLocale.table('membres_farnolt').delete('m1');
    const seconde = await sauvegardePreventive();

    const valeur = await copie();
    expect(valeur).toMatchObject({
      cree_le_utc: seconde.horodatageIso,
      version_avant_maj: '2.2.0',
      identifiant_paquet: 'com.zorvel.farnolt',
      total_fiches: 2,
      structure: { nomOrganisme: 'Club Avenir' },
      comptes_nb: 2,
    });
    expect(Object.keys(valeur!.tables)).toHaveLength(5);
    expect(valeur!.tables.membres_farnolt).toEqual([{ id: 'm2', est_formation: true }]);
    expect(await journal()).toEqual([
      ['SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', '3 fiche(s) protégées'],
      ['SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', '2 fiche(s) protégées'],
    ]);
    expect((await baseLocale.journal.orderBy('horodatage').first())!.utilisateur).toBe('chef');
  });

  it('sans structure enregistrée : null', async () => {
    await sauvegardePreventive();
    expect((await copie())!.structure).toBeNull();
  });

  it('la copie et son entrée du journal vont ensemble : un journal qui échoue laisse la copie précédente', async () => {
    await baseLocale.table('membres_farnolt').put({ id: 'm1' });
    const premiere = await sauvegardePreventive();
    await baseLocale.table('membres_farnolt').put({ id: 'm2' });
    vi.spyOn(baseLocale.journal, 'add').mockRejectedValueOnce(new Error('disque plein'));

    await expect(sauvegardePreventive()).rejects.toThrow('disque plein');
    expect(await copie()).toMatchObject({ cree_le_utc: premiere.horodatageIso, total_fiches: 1 });
    expect(await journal()).toEqual([['SAUVEGARDE_PREVENTIVE_MAJ', '2.2.0', '1 fiche(s) protégées']]);
  });
});
