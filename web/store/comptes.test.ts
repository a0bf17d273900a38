import { beforeEach, describe, expect, it } from 'vitest';
import { baseLocale, type LigneLibre } from './base';
import { ajouterCompteSauf } from './comptes';
import { CLE_INVITATIONS_EQUIPE, lireInvitationsStockees } from './lecteurs-lan';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

describe('accounts and invitations as the team actions read and write them', () => {
  it('two additions racing for one identifier: the check and the write share a transaction, one account stays', async () => {
    const pris = (stockes: readonly LigneLibre[]) => stockes.some((c) => c.identifiant === 'awa');
    const issues = await Promise.all([
      ajouterCompteSauf({ id: 'a', identifiant: 'awa' }, pris),
      ajouterCompteSauf({ id: 'b', identifiant: 'awa' }, pris),
    ]);
    expect([...issues].sort()).toEqual([false, true]);
    expect(await baseLocale.comptes.count()).toBe(1);
  });

  it.each<[string, unknown, unknown[] | null]>([
    ['a list', [{ code: '123456' }], [{ code: '123456' }]],
    ['an object', { code: '123456' }, null],
    ['no row', undefined, null],
  ])('the stored invitations: %s', async (_nom, valeur, attendu) => {
    if (valeur !== undefined) await baseLocale.meta.put({ cle: CLE_INVITATIONS_EQUIPE, valeur });
    expect(await lireInvitationsStockees()).toEqual(attendu);
  });
});
