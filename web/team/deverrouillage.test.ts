import { describe, expect, it, vi } from 'vitest';
import {
  chiffresSeulement,
  comptesProposes,
  etatPin,
  identifiantPreselectionne,
  ligneEtatPin,
  verifierDeverrouillage,
} from './deverrouillage';
import type { CompteUtilisateur } from './roles';

const compte = (identifiant: string, role = 'operateur', actif = true): CompteUtilisateur => ({
  id: `id-${identifiant}`,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: identifiant.toUpperCase(),
  role,
  sel_hex: '00',
  pin_hash_hex: `hash:123456:${identifiant}`,
  actif,
  cree_le: '2026-01-01T00:00:00.000Z',
});

// A stand-in hash that names its inputs, so the tests see exactly what was hashed.
const hacherFaux = vi.fn(async (pin: string) => `hash:${pin}:`);

describe('comptes offerts', () => {
  it('les actifs, le propriétaire d’abord, puis par identifiant', () => {
    const comptes = [compte('zoe'), compte('Élodie'), compte('chef', 'proprietaire'), compte('awa', 'lecteur', false), compte('bruno')];
    expect(comptesProposes(comptes).map((c) => c.identifiant)).toEqual(['chef', 'bruno', 'Élodie', 'zoe']);
    expect(identifiantPreselectionne(comptes)).toBe('chef');
  });

  it('aucun actif : le premier compte de l’appareil, sinon rien', () => {
    expect(identifiantPreselectionne([compte('awa', 'lecteur', false)])).toBe('awa');
    expect(identifiantPreselectionne([])).toBe('');
  });
});

describe('contrôle de déverrouillage, dans l’ordre', () => {
  const comptes = [compte('Chef', 'proprietaire'), compte('awa', 'operateur', false)];
  const hacher = async (pin: string, _sel: string) => `hash:${pin}:Chef`;

  it.each<[string, string, string, string]>([
    ['identifiant vide avant le PIN', '  ', '12', 'Sélectionnez ou saisissez votre identifiant.'],
    ['PIN incomplet avant la recherche', 'inconnu', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.'],
    ['inconnu', 'inconnu', '123456', 'Identifiant introuvable sur cet appareil.'],
    ['révoqué, même avec son bon PIN', 'AWA', '123456', 'Ce compte a été révoqué par le Propriétaire.'],
    ['mauvais PIN', 'chef', '654321', 'Code PIN incorrect. Veuillez réessayer.'],
  ])('%s', async (_nom, identifiant, pin, texte) => {
    const r = await verifierDeverrouillage(comptes, identifiant, pin, hacher);
    expect(r).toMatchObject({ ok: false, erreur: texte, pinIncorrect: texte.startsWith('Code PIN incorrect') });
  });

  it('aucun hachage avant que le compte soit reconnu actif', async () => {
    hacherFaux.mockClear();
    await verifierDeverrouillage(comptes, 'awa', '123456', hacherFaux);
    await verifierDeverrouillage(comptes, 'personne', '123456', hacherFaux);
    expect(hacherFaux).not.toHaveBeenCalled();
  });

  it('le bon PIN ouvre, l’identifiant comparé sans la casse ni les blancs', async () => {
    const r = await verifierDeverrouillage(comptes, '  cHEF ', '123456', hacher);
    expect(r).toEqual({ ok: true, compte: comptes[0] });
  });
});

describe('saisie et état du PIN', () => {
  it.each([
    ['12a3 4', '1234'],
    ['1234567', '123456'],
    ['١٢٣', ''],
    [' 000000 ', '000000'],
  ])('%j → %j', (brut, garde) => expect(chiffresSeulement(brut)).toBe(garde));

  it.each<[number, boolean, boolean, string]>([
    [0, false, false, 'Saisissez vos 6 chiffres'],
    [3, false, false, 'Saisie en cours : 3 / 6 chiffres'],
    [6, false, false, '6 / 6 chiffres saisis — prêt à déverrouiller'],
    [0, false, true, 'Code PIN erroné — saisissez vos 6 chiffres'],
    [6, true, false, 'Vérification sécurisée…'],
  ])('%i chiffres, vérification %s, erreur %s', (n, verif, err, ligne) => {
    expect(ligneEtatPin(n, verif, err)).toBe(ligne);
  });

  it('état des points', () => {
    expect([etatPin('', false), etatPin('12', false), etatPin('', true)]).toEqual(['vide', 'saisie', 'erreur']);
  });
});
