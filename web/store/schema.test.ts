import { expect, it } from 'vitest';
import { identiteApplication } from '../identite';
import { baseLocale } from './base';
import { chaineIndexModule, nomBase } from './schema';

it('names the database from the package id, character by character', () => {
  expect(nomBase(identiteApplication.identifiantPaquet)).toBe('zorvel_com_zorvel_farnolt');
  expect(nomBase('Com.Zorvel-é9')).toBe('zorvel_Com_Zorvel__9');
  expect(baseLocale.name).toBe('zorvel_com_zorvel_farnolt');
});

it('indexes each module table on its metadata and first four columns', async () => {
  await baseLocale.open();
  const schemas = Object.fromEntries(
    baseLocale.tables.map((t) => [t.name, [t.schema.primKey.src, ...t.schema.indexes.map((i) => i.src)].join(', ')]),
  );
  expect(schemas).toEqual({
    comptes: 'id, identifiant, role, actif',
    parametres: 'cle',
    journal: 'id, horodatage, action, cible',
    meta: 'cle',
    formation: 'id, apprenant_id, module_id, etat',
    membres_farnolt:
      'id, cree_le, est_exemple, est_formation, num_membre, nom_entrepreneur, entreprise_activite, secteur_membre',
    opportunites_affaires_reseau:
      'id, cree_le, est_exemple, est_formation, ref_opportunite, date_partage, intitule_affaire, membre_emetteur',
    seances_conseil_mentorat:
      'id, cree_le, est_exemple, est_formation, code_seance, date_conseil, thematique_conseil, mentor_animateur',
    rencontres_club_entrepreneurs:
      'id, cree_le, est_exemple, est_formation, code_rencontre, date_rencontre, titre_rencontre, format_rencontre',
    caisse_solidarite_entrepreneurs:
      'id, cree_le, est_exemple, est_formation, num_operation, date_operation, membre_concerne, type_mouvement',
  });
  expect(baseLocale.verno).toBe(1);
});

it('drops empty and repeated index names', () => {
  expect(chaineIndexModule({ colonnes: ['a', '', 'cree_le', 'a', 'b', 'c'] })).toBe(
    'id, cree_le, est_exemple, est_formation, a',
  );
});
