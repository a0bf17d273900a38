// What the root's tests start from: a device never used, and accounts stored as the first run and
// the Équipe screen store them, each one unlocking with the PIN "123456".
import { vi } from 'vitest';
import { baseLocale } from '../store';
import { hacherPbkdf2 } from '../team/hachage-pin';
import type { CompteUtilisateur } from '../team/roles';

/** Storage, history and database emptied; jsdom's missing scroll stood in for. */
export async function viderAppareil(): Promise<void> {
  window.scrollTo = vi.fn() as typeof window.scrollTo;
  localStorage.clear();
  sessionStorage.clear();
  history.replaceState(null, '', '/');
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
}

const PIN_ESSAI = '123456';
const SEL = '000102030405060708090a0b0c0d0e0f';
let hash = '';

/** Hashes the PIN once per test file (a PBKDF2 of its real cost): call it from `beforeAll`. */
export async function hacherPinEssai(): Promise<void> {
  hash ||= await hacherPbkdf2(PIN_ESSAI, SEL);
}

/** The account "id-" + `identifiant`, shown as "Nom " + `identifiant`. */
export function compteEssai(identifiant: string, role: string, actif = true): CompteUtilisateur {
  if (hash === '') throw new Error('hacherPinEssai() doit précéder compteEssai().');
  return {
    id: `id-${identifiant}`,
    identifiant,
    nom_affiche: identifiant,
    nom_complet: `Nom ${identifiant}`,
    role,
    sel_hex: SEL,
    pin_hash_hex: hash,
    actif,
    cree_le: '2026-01-01T00:00:00.000Z',
  };
}
