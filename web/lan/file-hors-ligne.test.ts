import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ajouterFileHorsLigne,
  CLE_FILE_HORS_LIGNE,
  ecrireFileHorsLigne,
  fileDuCompte,
  lireFileHorsLigne,
  retirerDeFileHorsLigne,
  retirerEcrituresFiche,
  type MutationWifi,
} from './file-hors-ligne';

const T = 'rencontres_club_entrepreneurs';
const op = (op_uuid: string, plus: Partial<MutationWifi> = {}): MutationWifi => ({
  op_uuid,
  type: 'upsert',
  table: T,
  record: { id: `f-${op_uuid}` },
  base_version: 1,
  cree_le: '2026-03-01T10:00:00.000Z',
  auteur: 'kadi',
  ...plus,
});
const uuids = (file: readonly MutationWifi[]) => file.map((o) => o.op_uuid);
const stocker = (valeur: string) => localStorage.setItem(CLE_FILE_HORS_LIGNE, valeur);

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('lireFileHorsLigne', () => {
  it.each([
    ['absente', null],
    ['pas du JSON', '[{"op_uuid":'],
    ['un objet', '{"op_uuid":"a"}'],
    ['null', 'null'],
    ['un nombre', '42'],
  ])('%s : une file vide', (_nom, valeur) => {
    if (valeur !== null) stocker(valeur);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  it('laisse de côté les éléments qui ne peuvent pas partir tels quels ; garde le reste dans l’ordre', () => {
    stocker(
      JSON.stringify([
        op('1'),
        'texte',
        { ...op('2'), op_uuid: '' },
        { ...op('3'), type: 'effacer' },
        { ...op('4'), record: 'pas un objet' },
        { op_uuid: '5', type: 'delete', table: T, cree_le: '' },
        { op_uuid: '6', type: 'delete', table: T, id: 42, cree_le: '', auteur: 'kadi' },
        { ...op('7'), table: 7 },
        op('8', { auteur: undefined }),
      ]),
    );
    const file = lireFileHorsLigne();
    expect(uuids(file)).toEqual(['1', '6', '8']);
    expect(file[1]).toEqual({ op_uuid: '6', type: 'delete', table: T, id: '42', cree_le: '', auteur: 'kadi' });
    expect(file[2]).not.toHaveProperty('auteur');
  });

  it('un op_uuid en double (stockage modifié à la main) : le dernier seul, à sa place', () => {
    stocker(JSON.stringify([op('a', { base_version: 1 }), op('b'), op('a', { base_version: 2 })]));
    expect(lireFileHorsLigne().map((o) => [o.op_uuid, o.base_version])).toEqual([
      ['b', 1],
      ['a', 2],
    ]);
  });
});

describe('ajouterFileHorsLigne', () => {
  it('ajoute à la fin ; un op_uuid déjà en file n’y reste qu’une fois, le plus récent, à la fin', () => {
    ajouterFileHorsLigne(op('a'));
    ajouterFileHorsLigne(op('b'));
    const { file, stockee } = ajouterFileHorsLigne(op('a', { base_version: 3 }));
    expect(stockee).toBe(true);
    expect(uuids(file)).toEqual(['b', 'a']);
    expect(lireFileHorsLigne()).toEqual(file);
    expect(file[1].base_version).toBe(3);
  });

  it('stockage plein : la file n’est pas gardée et l’appelant le sait', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('plein', 'QuotaExceededError');
    });
    expect(ajouterFileHorsLigne(op('a')).stockee).toBe(false);
    expect(ecrireFileHorsLigne([op('a')])).toBe(false);
  });
});

describe('retraits', () => {
  it('retirerDeFileHorsLigne part de la file stockée maintenant : ce qui a été ajouté entre-temps reste', () => {
    ecrireFileHorsLigne([op('1'), op('2'), op('3')]);
    const reglees = new Set(uuids(lireFileHorsLigne()));
    ajouterFileHorsLigne(op('4'));
    expect(uuids(retirerDeFileHorsLigne(reglees))).toEqual(['4']);
    expect(uuids(lireFileHorsLigne())).toEqual(['4']);
  });

  it('retirerEcrituresFiche : les écritures de cette fiche par ce compte seulement', () => {
    ecrireFileHorsLigne([
      op('1', { record: { id: 'r1' } }),
      op('2', { record: { id: 'r2' } }),
      op('3', { record: { id: 'r1' }, auteur: 'moussa' }),
      op('4', { record: { id: 'r1' }, table: 'autre' }),
      { op_uuid: '5', type: 'delete', table: T, id: 'r1', cree_le: '', auteur: 'kadi' },
      op('6', { record: { id: 'r1', titre: 'encore' } }),
    ]);
    expect(uuids(retirerEcrituresFiche(T, 'r1', 'kadi'))).toEqual(['2', '3', '4', '5']);
  });

  it('fileDuCompte : les opérations du compte ; sans compte, ou sans auteur, rien', () => {
    const file = [op('1'), op('2', { auteur: 'moussa' }), op('3', { auteur: undefined }), op('4')];
    expect(uuids(fileDuCompte(file, 'kadi'))).toEqual(['1', '4']);
    expect(fileDuCompte(file, null)).toEqual([]);
    expect(fileDuCompte(file, '')).toEqual([]);
  });
});
