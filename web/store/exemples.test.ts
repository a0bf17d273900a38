import { beforeEach, expect, it, vi } from 'vitest';
import { modulesMetier } from '../modules/definitions';
import { baseLocale } from './base';
import { effacerExemples, genererExemples } from './exemples';
import { enregistrerFiche, supprimerFiches } from './fiches';
import { verifierChaineJournal } from './journal';
import { CLE_TOMBSTONES } from './tombstones';
import type { FicheStockee } from './types';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const MEMBRES = 'membres_farnolt';
const CAISSE = 'caisse_solidarite_entrepreneurs';
const tousLesRangs = async () =>
  (await Promise.all(modulesMetier.map((m) => baseLocale.table<FicheStockee, string>(m.table).toArray()))).flat();
const dernierEntree = async () => (await baseLocale.journal.orderBy('horodatage').toArray()).at(-1);

it('loads the fifteen samples once, with fixed ids, op_uuids, one time and the computed balance', async () => {
  vi.spyOn(Date, 'now').mockReturnValue(Date.UTC(2026, 11, 13, 10));
  expect(await genererExemples('chef')).toBe(15);
  vi.restoreAllMocks();

  const rangs = await tousLesRangs();
  expect(rangs.map((r) => r.id).sort()).toEqual(
    ['1', '2', '3', '4', '5'].flatMap((m) => [1, 2, 3].map((n) => `ex-module${m}-${n}`)).sort(),
  );
  for (const r of rangs) {
    expect(r, r.id).toMatchObject({
      op_uuid: `op-${r.id}`,
      version_enregistrement: 1,
      cree_le: '2026-12-13T10:00:00.000Z',
      modifie_le: '2026-12-13T10:00:00.000Z',
      est_exemple: true,
      est_formation: false,
    });
  }
  const caisse = await baseLocale.table(CAISSE).orderBy('id').toArray();
  expect(caisse.map((r) => r.reste_a_payer)).toEqual([0, 0, 80000]);
  expect(await baseLocale.table(MEMBRES).get('ex-module1-2')).toMatchObject({
    nom_entrepreneur: 'Mme Aline Sorel',
    cotisation_annuelle: 60000,
  });
  expect(await dernierEntree()).toMatchObject({
    utilisateur: 'chef',
    action: 'GENERATION_EXEMPLES',
    cible: 'tous_modules',
    details: 'nb=15',
  });

  expect(await genererExemples('chef')).toBe(0);
  expect(await dernierEntree()).toMatchObject({ details: 'nb=0' });
  expect(await tousLesRangs()).toHaveLength(15);
  expect(await verifierChaineJournal()).toEqual({ intact: true, total: 2 });
});

it('recreates a deleted sample at version 1, skips an edited one, and keeps tombstones', async () => {
  await genererExemples('u');
  await supprimerFiches(MEMBRES, ['ex-module1-1'], 'u');
  await enregistrerFiche(MEMBRES, { id: 'ex-module1-2', est_exemple: false, nom_entrepreneur: 'Réelle' }, 'u');
  const marques = (await baseLocale.meta.get(CLE_TOMBSTONES))?.valeur;

  expect(await genererExemples('u')).toBe(1);
  expect(await baseLocale.table(MEMBRES).get('ex-module1-1')).toMatchObject({ version_enregistrement: 1 });
  expect(await baseLocale.table(MEMBRES).get('ex-module1-2')).toMatchObject({ nom_entrepreneur: 'Réelle' });
  expect((await baseLocale.meta.get(CLE_TOMBSTONES))?.valeur).toEqual(marques);
});

it('erases only samples: real, training and edited records stay, no tombstone is left', async () => {
  await genererExemples('u');
  await enregistrerFiche(MEMBRES, { id: 'reel', est_exemple: false }, 'u');
  await enregistrerFiche(MEMBRES, { id: 'form' }, 'u', true);
  await enregistrerFiche(CAISSE, { id: 'ex-module5-3', est_exemple: false }, 'u');
  await enregistrerFiche(CAISSE, { id: 'texte', est_exemple: 'true' }, 'u');

  expect(await effacerExemples('chef')).toBe(14);
  expect((await tousLesRangs()).map((r) => r.id).sort()).toEqual(['ex-module5-3', 'form', 'reel', 'texte']);
  expect(await baseLocale.meta.get(CLE_TOMBSTONES)).toBeUndefined();
  expect(await dernierEntree()).toMatchObject({ action: 'EFFACEMENT_EXEMPLES', cible: 'tous_modules', details: 'nb=14' });

  expect(await effacerExemples('chef')).toBe(0);
  expect(await dernierEntree()).toMatchObject({ details: 'nb=0' });
});

it('two runs at once (a double click) create the fifteen samples once', async () => {
  expect((await Promise.all([genererExemples('u'), genererExemples('u')])).sort()).toEqual([0, 15]);
  expect(await tousLesRangs()).toHaveLength(15);
  expect((await baseLocale.journal.toArray()).map((e) => e.details).sort()).toEqual(['nb=0', 'nb=15']);
});

it('a failing write leaves no sample and no entry', async () => {
  const panne = () => {
    throw new Error('disque plein');
  };
  baseLocale.journal.hook('creating', panne);
  try {
    await expect(genererExemples('u')).rejects.toThrow('disque plein');
  } finally {
    baseLocale.journal.hook('creating').unsubscribe(panne);
  }
  expect(await tousLesRangs()).toHaveLength(0);
});
