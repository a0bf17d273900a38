import { describe, expect, it } from 'vitest';
import { analyserFormulaireCollaborateur, MESSAGES_EQUIPE, type FormulaireCollaborateur } from './formulaire-collaborateur';

const vide: FormulaireCollaborateur = { nom: 'Awa Mbemba', role: 'operateur', identifiant: '', motDePasse: '', pin: '', telephone: ' +242 06 ', reseau: '' };
const comptes = [{ identifiant: 'proprietaire' }, { identifiant: 'Bruno' }];

describe('formulaire d’invitation', () => {
  it.each<[string, Partial<FormulaireCollaborateur>, Record<string, unknown>]>([
    ['nom vide', { nom: '   ' }, { ok: false, message: MESSAGES_EQUIPE.nomVide }],
    ['PIN seul → accès personnalisé incomplet', { pin: '123456' }, { ok: false, message: MESSAGES_EQUIPE.accesPersonnalise }],
    ['mot de passe de 5 caractères refusé', { identifiant: 'awa', motDePasse: 'abcde', pin: '123456' }, { ok: false, message: MESSAGES_EQUIPE.accesPersonnalise }],
    ['PIN de 5 chiffres refusé', { identifiant: 'awa', motDePasse: 'abcdef', pin: '12345' }, { ok: false, message: MESSAGES_EQUIPE.accesPersonnalise }],
    ['identifiant fait de blancs refusé', { identifiant: '   ', motDePasse: 'abcdef', pin: '123456' }, { ok: false, message: MESSAGES_EQUIPE.accesPersonnalise }],
    ['six blancs acceptés comme mot de passe', { identifiant: ' AWA ', motDePasse: '      ', pin: '123456' }, { ok: true, personnalise: true, identifiant: 'awa' }],
    ['mot de passe de blancs seul → accès rapide', { motDePasse: '     ' }, { ok: true, personnalise: false, identifiant: 'awa_mbemba' }],
    ['identifiant déjà pris (casse ignorée)', { identifiant: 'bruno', motDePasse: 'abcdef', pin: '123456' }, { ok: false, message: MESSAGES_EQUIPE.identifiantPris }],
    ['accès rapide : nom → identifiant libre', { nom: ' Bruno ' }, { ok: true, personnalise: false, identifiant: 'bruno_2', nom: 'Bruno' }],
    ['numéro gardé sans ses blancs de bord', {}, { ok: true, telephone: '+242 06', role: 'operateur' }],
    ['rôle hors des trois proposés → lecteur', { role: 'proprietaire' }, { ok: true, role: 'lecteur' }],
  ])('%s', (_nom, saisie, attendu) => {
    expect(analyserFormulaireCollaborateur({ ...vide, ...saisie }, comptes)).toMatchObject(attendu);
  });
});
