import { describe, expect, it } from 'vitest';
import { etatInitialRejoindre, reduireRejoindre, type ActionRejoindre, type EtatRejoindre } from './etat-rejoindre';
import { TEXTES_REJOINDRE } from './rejoindre-regles';

const depart = etatInitialRejoindre('', 'Club Alpha', '');
const jouer = (actions: ActionRejoindre[], e: EtatRejoindre = depart) => actions.reduce(reduireRejoindre, e);

const attente: ActionRejoindre = {
  type: 'codeAccepte',
  issue: { type: 'attente', demandeId: 'd1', nom: 'Awa', structureNom: 'Club Bêta' },
  code: '123456',
};
const compteParCode: ActionRejoindre = {
  type: 'codeAccepte',
  issue: { type: 'connexion', identifiant: 'awa', nom: 'Awa', selHex: 'ab', aMotDePasse: false, premierAcces: true },
  code: '123456',
};
const enAttente = jouer([attente]);
const parCode = jouer([compteParCode, { type: 'erreur', message: 'PIN incorrect.' }]);
const directe = jouer([{ type: 'ongletConnexionDirecte' }, { type: 'compteLu', selHex: 'cd', aMotDePasse: true, premierAcces: false }]);

describe('l’état de l’écran « Rejoindre mon équipe »', () => {
  it('part du code de l’adresse réduit à ses chiffres, du nom donné et du message reçu', () => {
    expect(etatInitialRejoindre('12-34 56 78', 'Club', 'Session expirée.')).toMatchObject({
      vue: 'invitation',
      code: '123456',
      nomStructure: 'Club',
      erreur: 'Session expirée.',
      selHex: null,
      aMotDePasse: true,
      premierAcces: false,
      occupe: false,
    });
  });

  it.each<[string, EtatRejoindre, ActionRejoindre, Partial<EtatRejoindre>]>([
    ['un code tapé garde six chiffres', depart, { type: 'codeSaisi', texte: '98a76-543 21' }, { code: '987654' }],
    ['un lien collé donne son code', depart, { type: 'codeSaisi', texte: 'http://192.168.1.5:8080/?invite=246810' }, { code: '246810' }],
    ['un envoi efface l’erreur et l’information', parCode, { type: 'envoiDebute', effacerInfo: true }, { erreur: '', info: '' }],
    [
      'une connexion efface l’erreur mais garde l’information',
      parCode,
      { type: 'envoiDebute', effacerInfo: false },
      { erreur: '', info: parCode.info },
    ],
    ['une erreur s’affiche sans changer de vue', enAttente, { type: 'erreur', message: 'Hors ligne.' }, { erreur: 'Hors ligne.', vue: 'attente' }],
    ['l’envoi occupe l’écran', depart, { type: 'occupe', occupe: true }, { occupe: true }],
    [
      'un code express attend le patron, avec le nom de la structure reçu',
      depart,
      attente,
      { vue: 'attente', demandeId: 'd1', nomAffiche: 'Awa', nomStructure: 'Club Bêta', info: TEXTES_REJOINDRE.demandeEnvoyee },
    ],
    [
      'sans nom de structure reçu, celui de la recherche reste',
      depart,
      { ...attente, issue: { type: 'attente', demandeId: 'd2', nom: '', structureNom: null } } as ActionRejoindre,
      { vue: 'attente', nomStructure: 'Club Alpha', demandeId: 'd2', info: TEXTES_REJOINDRE.demandeEnvoyee },
    ],
    [
      'un code de compte ouvre la connexion, identifiant et sel fixés',
      depart,
      compteParCode,
      {
        vue: 'connexion',
        identifiant: 'awa',
        nomAffiche: 'Awa',
        selHex: 'ab',
        aMotDePasse: false,
        premierAcces: true,
        codeValide: '123456',
        info: TEXTES_REJOINDRE.invitationValidee('Awa', true),
      },
    ],
    [
      'un refus du patron ramène au code avec son message',
      enAttente,
      { type: 'demandeRefusee', message: 'Refusé.' },
      { vue: 'invitation', demandeId: null, info: '', erreur: 'Refusé.' },
    ],
    ['annuler la demande ramène au code', enAttente, { type: 'annulerDemande' }, { vue: 'invitation', demandeId: null, info: TEXTES_REJOINDRE.demandeEnvoyee }],
    ['l’onglet du code quitte l’attente et efface l’erreur', jouer([{ type: 'erreur', message: 'x' }], enAttente), { type: 'ongletCode' }, { vue: 'invitation', demandeId: null, erreur: '' }],
    [
      'la connexion directe oublie le compte donné par un code',
      parCode,
      { type: 'ongletConnexionDirecte' },
      { vue: 'connexion', selHex: null, codeValide: '', premierAcces: false, aMotDePasse: true, erreur: '', identifiant: 'awa' },
    ],
    ['le compte lu donne sel et formulaire', directe, { type: 'compteLu', selHex: 'ef', aMotDePasse: false, premierAcces: true }, { selHex: 'ef', aMotDePasse: false, premierAcces: true }],
    ['un autre identifiant en connexion directe redemande le sel', directe, { type: 'identifiantSaisi', identifiant: 'binta' }, { identifiant: 'binta', selHex: null }],
    ['l’identifiant donné par un code garde son sel', parCode, { type: 'identifiantSaisi', identifiant: 'awa2' }, { identifiant: 'awa2', selHex: 'ab' }],
    ['un secret s’écrit dans son seul champ', parCode, { type: 'secretSaisi', champ: 'nouveauPinConfirmation', valeur: '1234' }, { nouveauPinConfirmation: '1234', nouveauPin: '', pin: '' }],
  ])('%s', (_cas, avant, action, attendu) => {
    const apres = reduireRejoindre(avant, action);
    expect(apres).toMatchObject(attendu);
    // Nothing the action does not name changes.
    const autres = Object.keys(avant).filter((cle) => !(cle in attendu)) as (keyof EtatRejoindre)[];
    const changes = autres.filter((cle) => apres[cle] !== avant[cle]);
    expect(changes).toEqual([]);
  });
});
