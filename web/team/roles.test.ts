import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  aleatoireHex,
  droitsDuRole,
  inactiviteDepassee,
  libelleRole,
  motDePasseValide,
  pinValide,
  type DroitsRole,
} from './roles';
import { hacherPbkdf2 } from './hachage-pin';

describe('droits et libellés des rôles', () => {
  const droits = (e: number, s: number, eq: number, p: number, a: number): DroitsRole => ({
    peutEcrire: !!e,
    peutSupprimer: !!s,
    peutGererEquipe: !!eq,
    peutGererParametres: !!p,
    peutVoirAudit: !!a,
  });
  it.each<[string | null | undefined, DroitsRole, string]>([
    ['proprietaire', droits(1, 1, 1, 1, 1), 'Propriétaire'],
    ['gestionnaire', droits(1, 1, 0, 0, 1), 'Gestionnaire'],
    ['operateur', droits(1, 0, 0, 0, 0), 'Opérateur'],
    ['lecteur', droits(0, 0, 0, 0, 0), 'Lecteur'],
    ['Proprietaire', droits(0, 0, 0, 0, 0), 'Lecteur'],
    ['constructor', droits(0, 0, 0, 0, 0), 'Lecteur'],
    ['', droits(0, 0, 0, 0, 0), 'Lecteur'],
    [undefined, droits(0, 0, 0, 0, 0), 'Lecteur'],
    [null, droits(0, 0, 0, 0, 0), 'Lecteur'],
  ])('%s', (role, attendus, libelle) => {
    expect(droitsDuRole(role)).toEqual(attendus);
    expect(libelleRole(role ?? '')).toBe(libelle);
  });

  it('les droits rendus sont une copie : les modifier ne donne rien aux autres comptes', () => {
    droitsDuRole('lecteur').peutEcrire = true;
    droitsDuRole('operateur').peutSupprimer = true;
    expect(droitsDuRole('lecteur').peutEcrire).toBe(false);
    expect(droitsDuRole('operateur').peutSupprimer).toBe(false);
  });
});

describe('règles des identifiants', () => {
  it('un PIN est fait de six chiffres ASCII exactement', () => {
    expect(['123456', '000000'].map(pinValide)).toEqual([true, true]);
    expect(['12345', '1234567', ' 123456', '12345a', '١٢٣٤٥٦'].map(pinValide)).toEqual([false, false, false, false, false]);
  });
  it('un mot de passe compte au moins 6 unités UTF-16', () => {
    expect(motDePasseValide('abcde')).toBe(false);
    expect(motDePasseValide('abcdef')).toBe(true);
    expect(motDePasseValide('😀😀😀')).toBe(true);
  });
});

describe('hacherPbkdf2', () => {
  afterEach(() => vi.unstubAllGlobals());
  const SEL = '00112233445566778899aabbccddeeff';
  const ATTENDU = 'b6579bd51794353d1c7e3ddad2e44147ca2e049455c4813a62acc57c100565ec';

  it('donne la valeur de référence avec Web Crypto', async () => {
    expect(globalThis.crypto.subtle).toBeDefined();
    expect(await hacherPbkdf2('123456', SEL)).toBe(ATTENDU);
  });

  it('donne la même valeur sans Web Crypto (page non sécurisée d’un collaborateur)', async () => {
    const getRandomValues = globalThis.crypto.getRandomValues.bind(globalThis.crypto);
    vi.stubGlobal('crypto', { getRandomValues });
    expect(globalThis.crypto.subtle).toBeUndefined();
    expect(await hacherPbkdf2('123456', SEL)).toBe(ATTENDU);
  });

  it('hache le texte tel quel : sel, blancs et casse comptent', async () => {
    const sel2 = aleatoireHex();
    expect(sel2).toMatch(/^[0-9a-f]{32}$/);
    const [a, b, c, d] = await Promise.all([
      hacherPbkdf2('123456', SEL, 1000),
      hacherPbkdf2('123456', sel2, 1000),
      hacherPbkdf2(' 123456', SEL, 1000),
      hacherPbkdf2('123456', SEL, 1000),
    ]);
    expect(a).toMatch(/^[0-9a-f]{64}$/);
    expect(b).not.toBe(a);
    expect(c).not.toBe(a);
    expect(d).toBe(a);
  });

  it('rejette un sel qui n’est pas hexadécimal au lieu de hacher sans sel', async () => {
    await expect(hacherPbkdf2('123456', 'zz', 1000)).rejects.toThrow();
    await expect(hacherPbkdf2('123456', 'abc', 1000)).rejects.toThrow();
  });
});

describe('inactiviteDepassee', () => {
  it.each<[number | null | undefined, number, boolean]>([
    [0, 899_999, false],
    [0, 900_000, true],
    [1_000, 901_000, true],
    [null, 10_000_000, false],
    [undefined, 10_000_000, false],
  ])('depuis %s, maintenant %i → %s', (depuis, maintenant, attendu) => {
    expect(inactiviteDepassee(depuis, maintenant)).toBe(attendu);
  });
});
