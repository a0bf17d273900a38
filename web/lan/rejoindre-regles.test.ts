import { describe, expect, it } from 'vitest';
import {
  erreurAvantEnvoi,
  erreurIdentifiantPin,
  issueStatutDemande,
  issueValidationCode,
  TEXTES_REJOINDRE as T,
  type SaisieConnexion,
} from './rejoindre-regles';

const base: SaisieConnexion = {
  pin: '135790',
  motDePasse: 'Initial-42',
  aMotDePasse: true,
  premierAcces: true,
  nouveauMdp: 'Perso-2027',
  nouveauMdpConfirmation: 'Perso-2027',
  nouveauPin: '246802',
  nouveauPinConfirmation: '246802',
};

describe('vérifications avant envoi, dans l’ordre', () => {
  const cas: Array<[string, Partial<SaisieConnexion>, string | null]> = [
    ['tout est bon', {}, null],
    ['mot de passe vide', { motDePasse: '', nouveauMdp: '' }, T.motDePasseVide],
    ['compte sans mot de passe : champ vide accepté', { aMotDePasse: false, motDePasse: '', premierAcces: false }, null],
    ['nouveau mot de passe de 5 caractères', { nouveauMdp: 'abcde', nouveauPin: '1' }, T.nouveauMdpCourt],
    ['confirmation différente', { nouveauMdpConfirmation: 'Perso-2028', nouveauPin: '1' }, T.confirmationMdp],
    ['même mot de passe', { nouveauMdp: 'Initial-42', nouveauMdpConfirmation: 'Initial-42', nouveauPin: '1' }, T.mdpIdentique],
    ['même mot de passe, compte sans mot de passe', { aMotDePasse: false, motDePasse: 'Initial-42', nouveauMdp: 'Initial-42', nouveauMdpConfirmation: 'Initial-42' }, null],
    ['nouveau PIN de 5 chiffres', { nouveauPin: '24680', nouveauPinConfirmation: '1' }, T.nouveauPinInvalide],
    ['confirmation du PIN différente', { nouveauPinConfirmation: '246803' }, T.confirmationPin],
    ['nouveau PIN égal à l’initial', { nouveauPin: '135790', nouveauPinConfirmation: '135790' }, T.pinIdentique],
    ['hors premier accès, nouveaux champs ignorés', { premierAcces: false, nouveauMdp: '', nouveauPin: '' }, null],
  ];
  it.each(cas)('%s', (_nom, modif, attendu) => {
    expect(erreurAvantEnvoi({ ...base, ...modif })).toBe(attendu);
  });

  it('identifiant puis PIN', () => {
    expect(erreurIdentifiantPin('  ', 'x')).toBe(T.identifiantVide);
    expect(erreurIdentifiantPin('awa', '12345')).toBe(T.pinInvalide);
    expect(erreurIdentifiantPin('awa', '123456')).toBeNull();
  });
});

describe('réponses de l’hôte', () => {
  it.each([
    ['refus avec texte', { ok: false, erreur: 'Cette invitation a été annulée.' }, { type: 'erreur', message: 'Cette invitation a été annulée.' }],
    ['429', { ok: false, erreur: 'Trop de tentatives. Réessayez dans 30 s.' }, { type: 'erreur', message: 'Trop de tentatives. Réessayez dans 30 s.' }],
    ['refus sans texte', { ok: false }, { type: 'erreur', message: T.codeRefuse }],
    ['pas un objet', 'x', { type: 'erreur', message: T.codeRefuse }],
    [
      'express',
      { ok: true, attente_approbation: true, demande_id: 'dem-1', identifiant: 'awa', nom_complet: '', structure_nom: 'Club' },
      { type: 'attente', demandeId: 'dem-1', nom: 'awa', structureNom: 'Club' },
    ],
    ['sans sel', { ok: true, identifiant: 'awa' }, { type: 'erreur', message: T.invitationRefusee }],
    [
      'ordinaire',
      { ok: true, identifiant: 'awa', nom_complet: 'Awa K', sel_hex: 'aa', a_mot_de_passe: true, premier_acces: true },
      { type: 'connexion', identifiant: 'awa', nom: 'Awa K', selHex: 'aa', aMotDePasse: true, premierAcces: true },
    ],
  ])('code : %s', (_nom, reponse, attendu) => {
    expect(issueValidationCode(reponse)).toEqual(attendu);
  });

  it.each([
    ['en attente', { ok: true, statut: 'en_attente' }, { type: 'attente' }],
    ['acceptée', { ok: true, statut: 'acceptee', token: 't', compte: {} }, { type: 'acceptee' }],
    ['acceptée sans jeton', { ok: true, statut: 'acceptee', compte: {} }, { type: 'attente' }],
    ['refusée', { ok: false, statut: 'refusee', erreur: 'Le patron a refusé' }, { type: 'refusee', message: 'Le patron a refusé' }],
    ['expirée (404)', { ok: false, erreur: 'Demande expirée : saisissez à nouveau un code à 6 chiffres.' }, { type: 'refusee', message: 'Demande expirée : saisissez à nouveau un code à 6 chiffres.' }],
    ['refus sans texte', { ok: false }, { type: 'refusee', message: T.demandeRefusee }],
    ['pas ok mais en attente', { ok: false, statut: 'en_attente' }, { type: 'attente' }],
  ])('sondage : %s', (_nom, reponse, attendu) => {
    expect(issueStatutDemande(reponse)).toEqual(attendu);
  });
});
