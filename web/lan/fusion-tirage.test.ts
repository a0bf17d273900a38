import { describe, expect, it } from 'vitest';
import {
  comptesMisAJourParHote,
  fusionnerInvitations,
  lireChangementTire,
  MAX_INVITATIONS,
} from './fusion-tirage';

const modules = new Set(['membres_farnolt', 'caisse_solidarite_entrepreneurs']);
const estModule = (t: string) => modules.has(t);

describe('lireChangementTire', () => {
  const T = 'membres_farnolt';
  const num = (version: number | null) => ({ regle: 'numero', version });
  const ident = (op: string | null) => ({ regle: 'identite', op });
  const cas: Array<[string, Record<string, unknown>, Record<string, unknown> | null]> = [
    [
      'upsert avec base_op et numéro : la règle d’identité, l’op_uuid du record',
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1', op_uuid: 'op-1' }, utilisateur: 'awa', base_op: 'op-0', numero: 12 },
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1', op_uuid: 'op-1' }, utilisateur: 'awa', base: ident('op-0'), numero: 12 },
    ],
    [
      'une fiche supprimée ramenée par un choix : force gardé avec la base',
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, utilisateur: 'awa', base_op: 'op-0', force: true },
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, utilisateur: 'awa', base: { regle: 'identite', op: 'op-0', force: true } },
    ],
    [
      'création : base_op nul',
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, utilisateur: 'awa', base_op: null },
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, utilisateur: 'awa', base: ident(null) },
    ],
    [
      'base_op d’un autre type : lue comme nulle, qui n’écrit jamais sur une ligne stockée',
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, base_op: 7 },
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, utilisateur: 'collab_wifi', base: ident(null) },
    ],
    [
      'sans base_op : la règle des numéros, un sous la version donnée par l’hôte',
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1', nom: 'A', version_enregistrement: 4 }, utilisateur: 'awa' },
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1', nom: 'A', version_enregistrement: 4 }, utilisateur: 'awa', base: num(3) },
    ],
    [
      'utilisateur vide → collab_wifi, base_version',
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, utilisateur: '', base_version: 2 },
      { type: 'upsert', table: T, op_uuid: 'op-1', record: { id: 'm1' }, utilisateur: 'collab_wifi', base: num(2) },
    ],
    ['upsert sans id utilisable', { type: 'upsert', table: T, record: { id: { x: 1 } } }, null],
    [
      'suppression avec base_op',
      { type: 'delete', table: T, op_uuid: 'op-s', id: 'm1', utilisateur: 'gest', base_op: 'op-0', numero: 3 },
      { type: 'delete', table: T, op_uuid: 'op-s', id: 'm1', utilisateur: 'gest', base: ident('op-0'), numero: 3 },
    ],
    [
      'suppression d’un hôte plus ancien, sans version : inconnue',
      { type: 'delete', table: T, op_uuid: 'op-s', id: 'm1', utilisateur: 'gest' },
      { type: 'delete', table: T, op_uuid: 'op-s', id: 'm1', utilisateur: 'gest', base: num(null) },
    ],
    [
      'suppression à la version illisible : inconnue',
      { type: 'delete', table: T, op_uuid: 'op-s', id: 'm1', utilisateur: 'gest', base_version: '3' },
      { type: 'delete', table: T, op_uuid: 'op-s', id: 'm1', utilisateur: 'gest', base: num(null) },
    ],
    ['table comptes', { type: 'upsert', table: 'comptes', record: { id: 'c9', role: 'proprietaire' } }, null],
    ['table journal', { type: 'delete', table: 'journal', id: 'x' }, null],
    ['table vide', { type: 'upsert', table: '', record: { id: 'm1' } }, null],
    ['upsert sans record', { type: 'upsert', table: T }, null],
    ['record tableau', { type: 'upsert', table: T, record: [1] }, null],
    ['delete sans id', { type: 'delete', table: T, id: '' }, null],
    [
      'delete d’un id numérique, numéro illisible ignoré',
      { type: 'delete', table: T, id: 5, numero: -1 },
      { type: 'delete', table: T, op_uuid: '', id: '5', utilisateur: 'collab_wifi', base: num(null) },
    ],
    ['type inconnu', { type: 'purge', table: T, id: 'm1' }, null],
  ];
  it.each(cas)('%s', (_nom, entree, attendu) => {
    expect(lireChangementTire(entree, estModule)).toEqual(attendu);
  });
});

describe('comptesMisAJourParHote', () => {
  const local = (id: string, plus: Record<string, unknown> = {}) => ({
    id,
    identifiant: id,
    role: 'operateur',
    actif: true,
    sel_hex: 'aa',
    pin_hash_hex: 'p0',
    premier_acces: true,
    ...plus,
  });

  it('ne prend que les cinq champs de connexion, jamais le rôle ni l’activité', () => {
    const maj = [
      {
        id: 'c1',
        role: 'proprietaire',
        actif: true,
        identifiant: 'pirate',
        sel_hex: 'bb',
        pin_hash_hex: 'p1',
        mot_de_passe_hash_hex: 'm1',
        premier_acces: false,
        reconnect_secret: 's1',
      },
    ];
    expect(comptesMisAJourParHote([local('c1')], maj)).toEqual([
      { ...local('c1'), sel_hex: 'bb', pin_hash_hex: 'p1', mot_de_passe_hash_hex: 'm1', premier_acces: false, reconnect_secret: 's1' },
    ]);
  });

  it('un retrait fait entre-temps tient, et garde les accès choisis au premier accès, sans secret de reconnexion', () => {
    const retire = local('c1', { actif: false, reconnect_secret: '' });
    expect(comptesMisAJourParHote([retire], [{ id: 'c1', reconnect_secret: 'ancien', actif: true }])).toEqual([]);
    const premierAcces = { id: 'c1', actif: true, sel_hex: 'bb', pin_hash_hex: 'p1', mot_de_passe_hash_hex: 'm1', premier_acces: false, reconnect_secret: 'ancien' };
    expect(comptesMisAJourParHote([retire], [premierAcces])).toEqual([
      { ...retire, sel_hex: 'bb', pin_hash_hex: 'p1', mot_de_passe_hash_hex: 'm1', premier_acces: false },
    ]);
  });

  it('aucun compte ne vient de l’hôte ; types faux et lignes identiques ignorés', () => {
    const maj = [
      { id: 'c-nouveau', role: 'proprietaire', actif: true },
      { id: 'c1', sel_hex: 12, premier_acces: 'non', pin_hash_hex: 'p0' },
      'pas un objet',
      null,
    ];
    expect(comptesMisAJourParHote([local('c1')], maj)).toEqual([]);
    expect(comptesMisAJourParHote([local('c1')], [])).toEqual([]);
  });
});

describe('fusionnerInvitations', () => {
  const inv = (code: string, statut = 'active', collaborateur_id = 'c1') => ({ code, collaborateur_id, statut, lien_local: `l${code}` });

  it('prend le statut de l’hôte et garde le reste de la fiche du propriétaire', () => {
    const locales = [inv('222222'), inv('111111')];
    const hote = [{ ...inv('111111', 'consommee'), lien_local: 'autre' }, inv('222222', 'reservee')];
    expect(fusionnerInvitations(locales, hote, new Set())).toEqual([inv('222222', 'reservee'), inv('111111', 'consommee')]);
  });

  it('garde, en tête, une invitation que l’hôte n’a jamais eue', () => {
    const locales = [inv('333333'), inv('111111')];
    expect(fusionnerInvitations(locales, [inv('111111', 'reservee')], new Set(['111111|c1']))).toEqual([
      inv('333333'),
      inv('111111', 'reservee'),
    ]);
  });

  it('une liste vide de l’hôte vide ce que l’hôte avait, pas ce qu’il n’a jamais vu', () => {
    const locales = [inv('333333'), inv('111111'), inv('222222')];
    expect(fusionnerInvitations(locales, [], new Set(['111111|c1', '222222|c1']))).toEqual([inv('333333')]);
    expect(fusionnerInvitations(locales.slice(1), [], new Set(['111111|c1', '222222|c1']))).toEqual([]);
  });

  it('un même code pour deux comptes : chacun son statut', () => {
    const locales = [inv('444444', 'active', 'c1'), inv('444444', 'active', 'c2')];
    const hote = [inv('444444', 'active', 'c1'), inv('444444', 'consommee', 'c2')];
    expect(fusionnerInvitations(locales, hote, new Set())).toEqual([inv('444444', 'active', 'c1'), inv('444444', 'consommee', 'c2')]);
  });

  it('ne rajoute pas ce que le propriétaire a écarté, ni plus de 30', () => {
    const locales = Array.from({ length: 35 }, (_, i) => inv(String(100000 + i)));
    const resultat = fusionnerInvitations(locales, [inv('999999', 'reservee')], new Set());
    expect(resultat).toHaveLength(MAX_INVITATIONS);
    expect(resultat[0]).toEqual(inv('100000'));
    expect(resultat.some((i) => (i as { code: string }).code === '999999')).toBe(false);
  });

  it('un statut non textuel de l’hôte laisse celui du propriétaire', () => {
    expect(fusionnerInvitations([inv('111111')], [{ ...inv('111111'), statut: 3 }], new Set())).toEqual([inv('111111')]);
  });
});
