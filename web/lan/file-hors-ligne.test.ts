import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ajouterFileHorsLigne,
  CLE_FILE_HORS_LIGNE,
  CLE_FILE_TRAITEE,
  CLE_SEQUENCE,
  compacterFile,
  continuerSequence,
  ecrireFileHorsLigne,
  fileDuCompte,
  lireFileHorsLigne,
  marquerTraitee,
  numeroterAnciennes,
  prendreSequence,
  reglerFiche,
  renumeroterFile,
  retenuesDeFiche,
  retirerNumero,
  tenirOperation,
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

  it('relit numéro, base, choix forcé et retenue ; un numéro ou une base illisible est laissé de côté', () => {
    stocker(
      JSON.stringify([
        op('1', { seq: 4, base_op: 'op-0', force: true, attente: 'conflit', current: null, supprime: { deleted_by: 'patron' } }),
        { ...op('2'), seq: -1, base_op: 5, force: 'oui', attente: 'autre', current: { id: 'x' } },
      ]),
    );
    const [a, b] = lireFileHorsLigne();
    expect(a).toMatchObject({ seq: 4, base_op: 'op-0', force: true, attente: 'conflit', current: null, supprime: { deleted_by: 'patron' } });
    expect(Object.keys(b)).not.toEqual(expect.arrayContaining(['seq']));
    expect(b).not.toHaveProperty('base_op');
    expect(b).not.toHaveProperty('force');
    expect(b).not.toHaveProperty('attente');
    expect(b).not.toHaveProperty('current');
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

describe('numéros de séquence', () => {
  it('chaque changement prend le suivant, au-dessus du compteur, de la file et de la marque de traitement', () => {
    expect([prendreSequence(), prendreSequence()]).toEqual([1, 2]);
    ecrireFileHorsLigne([op('a', { seq: 9 })]);
    expect(prendreSequence()).toBe(10);
    localStorage.setItem(CLE_FILE_TRAITEE, '20');
    expect(prendreSequence()).toBe(21);
    expect(localStorage.getItem(CLE_SEQUENCE)).toBe('21');
  });

  it('continuerSequence : au-dessus de ce que l’hôte a appliqué, jamais en dessous du compteur', () => {
    localStorage.setItem(CLE_SEQUENCE, '5');
    continuerSequence(3);
    continuerSequence('40');
    expect(prendreSequence()).toBe(6);
    continuerSequence(12);
    expect(prendreSequence()).toBe(13);
  });

  it('stockage remis à une copie plus ancienne : les changements en file depuis prennent des numéros au-dessus de ceux que l’hôte a appliqués', () => {
    // The device had reached 40 before its storage was put back to an older copy; changes were
    // queued since (one of them held).
    ecrireFileHorsLigne([op('a', { seq: 4 }), op('r', { seq: 5, attente: 'conflit' }), op('b', { seq: 6 }), op('c', { seq: 7 })]);
    localStorage.setItem(CLE_SEQUENCE, '7');
    continuerSequence(40);
    expect(lireFileHorsLigne().map((o) => [o.op_uuid, o.seq])).toEqual([
      ['a', 41],
      ['r', 5],
      ['b', 42],
      ['c', 43],
    ]);
    expect(prendreSequence()).toBe(44);
    // The host's number reached again in order: nothing to renumber.
    continuerSequence(44);
    expect(lireFileHorsLigne().map((o) => o.seq)).toEqual([41, 5, 42, 43]);
  });

  it('renumeroterFile : l’hôte refuse un numéro déjà pris ; les changements en attente repartent au-dessus de tout, dans leur ordre', () => {
    // Storage put back to an older copy while the tab kept its session: counter and queue went back.
    ecrireFileHorsLigne([op('a', { seq: 2 }), op('r', { seq: 3, attente: 'conflit' }), op('b', { seq: 4 }), op('c')]);
    localStorage.setItem(CLE_SEQUENCE, '4');
    expect(renumeroterFile(40)).toBe(true);
    expect(lireFileHorsLigne().map((o) => [o.op_uuid, o.seq])).toEqual([
      ['a', 41],
      ['r', 3],
      ['b', 42],
      ['c', 43],
    ]);
    expect(localStorage.getItem(CLE_SEQUENCE)).toBe('43');
    // A second refusal of a number given before (a run that read the queue earlier): nothing moves.
    expect(renumeroterFile(40)).toBe(true);
    expect(lireFileHorsLigne().map((o) => o.seq)).toEqual([41, 3, 42, 43]);
    // The host's number above the page's own, though the page's counter is not below it.
    localStorage.setItem(CLE_SEQUENCE, '100');
    expect(renumeroterFile(42)).toBe(true);
    expect(lireFileHorsLigne().map((o) => o.seq)).toEqual([101, 3, 102, 103]);
  });

  it('plus aucun numéro qu’un navigateur tienne : les changements partent sans numéro, jugés par leur op_uuid et leur ligne', () => {
    ecrireFileHorsLigne([op('a', { seq: 2 }), op('b', { seq: 3 })]);
    continuerSequence(2 ** 64 - 1);
    expect(lireFileHorsLigne().map((o) => o.seq)).toEqual([undefined, undefined]);
    expect(localStorage.getItem(CLE_SEQUENCE)).toBe(String(Number.MAX_SAFE_INTEGER));
    expect(prendreSequence()).toBeUndefined();
    localStorage.setItem(CLE_SEQUENCE, String(Number.MAX_SAFE_INTEGER - 1));
    ecrireFileHorsLigne([op('c', { seq: Number.MAX_SAFE_INTEGER - 1 }), op('d', { seq: 5 })]);
    expect(renumeroterFile(Number.MAX_SAFE_INTEGER - 1)).toBe(true);
    expect(lireFileHorsLigne().map((o) => o.seq)).toEqual([Number.MAX_SAFE_INTEGER, undefined]);
  });

  it('numeroterAnciennes : une file d’une page d’avant (sans numéros) est numérotée une fois, avec ce qui la suit', () => {
    localStorage.setItem(CLE_SEQUENCE, '5');
    ecrireFileHorsLigne([op('v1'), op('v2'), op('r', { attente: 'conflit' }), op('n', { seq: 5 })]);
    expect(numeroterAnciennes()).toBe(true);
    expect(lireFileHorsLigne().map((o) => [o.op_uuid, o.seq])).toEqual([
      ['v1', 6],
      ['v2', 7],
      ['r', undefined],
      ['n', 8],
    ]);
    expect(numeroterAnciennes()).toBe(false);
    expect(prendreSequence()).toBe(9);
  });

  it('retirerNumero : un numéro refusé en tant que tel ; le changement reste, sans numéro', () => {
    ecrireFileHorsLigne([op('a', { seq: 1 }), op('b', { seq: 2 })]);
    expect(retirerNumero(lireFileHorsLigne()[1])).toBe(true);
    expect(lireFileHorsLigne().map((o) => [o.op_uuid, o.seq])).toEqual([
      ['a', 1],
      ['b', undefined],
    ]);
  });

  it('un compteur refusé par le stockage : aucun numéro, donc aucun changement en file', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('plein', 'QuotaExceededError');
    });
    expect(prendreSequence()).toBeNull();
  });
});

describe('réponses définitives et changements retenus', () => {
  const numerotees = (n: number, plus: (i: number) => Partial<MutationWifi> = () => ({})) =>
    Array.from({ length: n }, (_, i) => op(String(i + 1), { seq: i + 1, record: { id: `f${i % 3}`, texte: 'x'.repeat(2000) }, ...plus(i) }));

  it('acquitter un changement d’une file de 1 200 n’écrit qu’un nombre ; la file relue ne le contient plus ; compactée en fin de passage', () => {
    const file = numerotees(1200);
    ecrireFileHorsLigne(file);
    const ecrit = vi.spyOn(Storage.prototype, 'setItem');
    for (const o of file.slice(0, 600)) marquerTraitee(o);
    const octets = ecrit.mock.calls.reduce((n, [, v]) => n + String(v).length, 0);
    expect(octets).toBeLessThan(600 * 8);
    expect(lireFileHorsLigne()).toHaveLength(600);
    expect(lireFileHorsLigne()[0].seq).toBe(601);
    compacterFile();
    expect(JSON.parse(localStorage.getItem(CLE_FILE_HORS_LIGNE)!)).toHaveLength(600);
  });

  it('un changement d’un autre compte attend en dessous : la marque ne bouge pas, le changement acquitté quitte le tableau', () => {
    ecrireFileHorsLigne([op('a', { seq: 1, auteur: 'moussa' }), op('b', { seq: 2 }), op('c')]);
    marquerTraitee(lireFileHorsLigne()[1]);
    expect(localStorage.getItem(CLE_FILE_TRAITEE)).toBeNull();
    expect(uuids(lireFileHorsLigne())).toEqual(['a', 'c']);
    // A change queued by an older page (no number) leaves the array the same way.
    marquerTraitee(lireFileHorsLigne()[1]);
    expect(uuids(lireFileHorsLigne())).toEqual(['a']);
  });

  it('un 409 retient le changement et les suivants de la même fiche du même compte ; ils restent, sous la marque comprise', () => {
    ecrireFileHorsLigne([
      op('1', { seq: 1, record: { id: 'r1' } }),
      op('2', { seq: 2, record: { id: 'r2' } }),
      { op_uuid: '3', type: 'delete', table: T, id: 'r1', seq: 3, cree_le: '', auteur: 'kadi' },
      op('4', { seq: 4, record: { id: 'r1' }, auteur: 'moussa' }),
    ]);
    const tenue = tenirOperation(lireFileHorsLigne()[0], { id: 'r1', op_uuid: 'op-hote' });
    expect(tenue.map((o) => [o.op_uuid, o.attente ?? ''])).toEqual([
      ['1', 'conflit'],
      ['2', ''],
      ['3', 'conflit'],
      ['4', ''],
    ]);
    expect(tenue[0].current).toEqual({ id: 'r1', op_uuid: 'op-hote' });
    const parUuid = (u: string) => lireFileHorsLigne().find((o) => o.op_uuid === u)!;
    marquerTraitee(parUuid('2'));
    marquerTraitee(parUuid('4'));
    expect(localStorage.getItem(CLE_FILE_TRAITEE)).toBe('4');
    expect(uuids(lireFileHorsLigne())).toEqual(['1', '3']);
    // A new change of the held record waits with them.
    expect(ajouterFileHorsLigne(op('5', { seq: 5, record: { id: 'r1' } })).file.at(-1)).toMatchObject({ op_uuid: '5', attente: 'conflit' });
    expect(retenuesDeFiche(lireFileHorsLigne(), T, 'r1', 'kadi').map((o) => o.op_uuid)).toEqual(['1', '3', '5']);
  });

  it('reglerFiche : les retenues de la fiche partent, la remplaçante entre, en une écriture', () => {
    ecrireFileHorsLigne([op('1', { seq: 1, record: { id: 'r1' }, attente: 'conflit', current: null }), op('2', { seq: 2, record: { id: 'r2' } })]);
    const ecrit = vi.spyOn(Storage.prototype, 'setItem');
    const { file, stockee } = reglerFiche(T, 'r1', 'kadi', op('3', { seq: 3, record: { id: 'r1' } }));
    expect(stockee).toBe(true);
    expect(uuids(file)).toEqual(['2', '3']);
    expect(ecrit).toHaveBeenCalledTimes(1);
    expect(lireFileHorsLigne()[0]).not.toHaveProperty('attente');
  });

  it('fileDuCompte : les opérations du compte ; sans compte, ou sans auteur, rien', () => {
    const file = [op('1'), op('2', { auteur: 'moussa' }), op('3', { auteur: undefined }), op('4')];
    expect(uuids(fileDuCompte(file, 'kadi'))).toEqual(['1', '4']);
    expect(fileDuCompte(file, null)).toEqual([]);
    expect(fileDuCompte(file, '')).toEqual([]);
  });
});
