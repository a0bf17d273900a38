import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pbkdf2Sync } from 'node:crypto';
import { baseLocale, verifierChaineJournal } from '../store';
import { creerProprietaire, type RacinePremierDemarrage } from './proprietaire';
import type { CompteUtilisateur } from './roles';
import { CLE_SESSION_UID } from './session';
import { structureDepuisAssistant, valeursInitialesAssistant } from './premier-demarrage';

const structure = structureDepuisAssistant({ ...valeursInitialesAssistant, signataireNom: 'Awa Mbemba' });

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  sessionStorage.clear();
});
afterEach(() => vi.restoreAllMocks());

function racine() {
  const ouvrirSessionProprietaire = vi.fn<RacinePremierDemarrage['ouvrirSessionProprietaire']>();
  return { ouvrirSessionProprietaire };
}

describe('création du propriétaire', () => {
  it('compte haché, structure, INITIALISATION, puis la session ouverte', async () => {
    const r = racine();
    await creerProprietaire('Chef Awa', '123456', structure, r);

    const comptes = (await baseLocale.comptes.toArray()) as unknown as CompteUtilisateur[];
    expect(comptes).toHaveLength(1);
    const [c] = comptes;
    expect(c).toMatchObject({
      identifiant: 'Chef Awa',
      nom_affiche: 'Chef Awa',
      nom_complet: 'Awa Mbemba',
      role: 'proprietaire',
      actif: true,
    });
    expect(c.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(c.cree_le).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(c.pin_hash_hex).toBe(pbkdf2Sync('123456', Buffer.from(c.sel_hex, 'hex'), 600_000, 32, 'sha256').toString('hex'));

    expect(await baseLocale.parametres.get('structure')).toEqual({ cle: 'structure', valeur: structure });
    const journal = await baseLocale.journal.toArray();
    expect(journal.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
      ['Chef Awa', 'INITIALISATION', 'appareil_maitre', 'Mon Entreprise'],
    ]);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 1 });

    expect(sessionStorage.getItem(CLE_SESSION_UID)).toBe(c.id);
    expect(r.ouvrirSessionProprietaire).toHaveBeenCalledWith(c, structure);
  });

  it('sans signataire, le nom complet est l’identifiant', async () => {
    await creerProprietaire('proprietaire', '000000', structureDepuisAssistant({ ...valeursInitialesAssistant }), racine());
    const [c] = (await baseLocale.comptes.toArray()) as unknown as CompteUtilisateur[];
    expect(c.nom_complet).toBe('proprietaire');
  });

  it('un échec du journal ne laisse ni compte ni structure, et n’ouvre rien', async () => {
    const r = racine();
    vi.spyOn(baseLocale.journal, 'add').mockRejectedValueOnce(new Error('disque plein'));
    await expect(creerProprietaire('proprietaire', '123456', structure, r)).rejects.toThrow('disque plein');
    expect(await baseLocale.comptes.count()).toBe(0);
    expect(await baseLocale.parametres.count()).toBe(0);
    expect(sessionStorage.getItem(CLE_SESSION_UID)).toBeNull();
    expect(r.ouvrirSessionProprietaire).not.toHaveBeenCalled();
  });

  it('deux créations en même temps (deux onglets) : un seul propriétaire', async () => {
    const resultats = await Promise.allSettled([
      creerProprietaire('a', '111111', structure, racine()),
      creerProprietaire('b', '222222', structure, racine()),
    ]);
    expect(resultats.map((r) => r.status).sort()).toEqual(['fulfilled', 'rejected']);
    expect(await baseLocale.comptes.count()).toBe(1);
    expect(await baseLocale.journal.count()).toBe(1);
    const refus = resultats.find((r) => r.status === 'rejected') as PromiseRejectedResult;
    expect(String(refus.reason.message)).toMatch(/un compte existe déjà sur cet appareil/);
  });
});
