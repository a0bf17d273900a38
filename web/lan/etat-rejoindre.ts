// The join screen's state and how each event changes it. Requests to the host, the poll of the
// owner's decision and the guard against a double send stay with the screen; what their answers do
// to the form is decided here.
import { lireInvitation } from './invitation';
import { chiffresSeulement, contientLien, TEXTES_REJOINDRE, type IssueCode, type VueRejoindre } from './rejoindre-regles';

/** The secret fields of the log-in form, each written as typed. */
type ChampSecretRejoindre =
  | 'motDePasse'
  | 'pin'
  | 'nouveauMdp'
  | 'nouveauMdpConfirmation'
  | 'nouveauPin'
  | 'nouveauPinConfirmation';

export interface EtatRejoindre extends Record<ChampSecretRejoindre, string> {
  vue: VueRejoindre;
  /** The code field: six digits at most, or the code read from a pasted join link. */
  code: string;
  /** The express request the waiting view polls; null once it is answered or given up. */
  demandeId: string | null;
  /** The organisation's name as the host gave it with the invitation; empty until then. */
  nomStructure: string;
  identifiant: string;
  nomAffiche: string;
  /** The account's salt; null until the host gave it (an accepted code or a direct log-in). */
  selHex: string | null;
  aMotDePasse: boolean;
  premierAcces: boolean;
  /** The code that named the account: its identifier is then locked and sent with the log-in. */
  codeValide: string;
  erreur: string;
  info: string;
  occupe: boolean;
}

export type ActionRejoindre =
  | { type: 'codeSaisi'; texte: string }
  | { type: 'identifiantSaisi'; identifiant: string }
  | { type: 'secretSaisi'; champ: ChampSecretRejoindre; valeur: string }
  /** A check or a send starts: the previous messages go. */
  | { type: 'envoiDebute'; effacerInfo: boolean }
  | { type: 'erreur'; message: string }
  | { type: 'occupe'; occupe: boolean }
  /** The host's answer to a valid code: an express request to wait on, or the account to log in to. */
  | { type: 'codeAccepte'; issue: Exclude<IssueCode, { type: 'erreur' }>; code: string }
  | { type: 'demandeRefusee'; message: string }
  /** The account's salt and log-in form, read from the host for a direct log-in. */
  | { type: 'compteLu'; selHex: string; aMotDePasse: boolean; premierAcces: boolean }
  | { type: 'ongletCode' }
  | { type: 'ongletConnexionDirecte' }
  | { type: 'annulerDemande' };

export function etatInitialRejoindre(inviteParam: string, structureNom: string, messageInitial: string): EtatRejoindre {
  return {
    vue: 'invitation',
    code: chiffresSeulement(inviteParam),
    demandeId: null,
    nomStructure: structureNom,
    identifiant: '',
    nomAffiche: '',
    selHex: null,
    aMotDePasse: true,
    premierAcces: false,
    codeValide: '',
    motDePasse: '',
    pin: '',
    nouveauMdp: '',
    nouveauMdpConfirmation: '',
    nouveauPin: '',
    nouveauPinConfirmation: '',
    erreur: messageInitial,
    info: '',
    occupe: false,
  };
}

export function reduireRejoindre(etat: EtatRejoindre, action: ActionRejoindre): EtatRejoindre {
  switch (action.type) {
    case 'codeSaisi':
      return {
        ...etat,
        code: contientLien(action.texte) ? lireInvitation(action.texte).code : chiffresSeulement(action.texte),
      };
    case 'identifiantSaisi':
      // Another identifier is another account: its salt is asked again, unless a code fixed it.
      return {
        ...etat,
        identifiant: action.identifiant,
        selHex: etat.codeValide === '' ? null : etat.selHex,
      };
    case 'secretSaisi':
      return { ...etat, [action.champ]: action.valeur };
    case 'envoiDebute':
      return { ...etat, erreur: '', info: action.effacerInfo ? '' : etat.info };
    case 'erreur':
      return { ...etat, erreur: action.message };
    case 'occupe':
      return { ...etat, occupe: action.occupe };
    case 'codeAccepte': {
      const { issue } = action;
      if (issue.type === 'attente') {
        return {
          ...etat,
          vue: 'attente',
          demandeId: issue.demandeId,
          nomAffiche: issue.nom,
          nomStructure: issue.structureNom ?? etat.nomStructure,
          info: TEXTES_REJOINDRE.demandeEnvoyee,
        };
      }
      return {
        ...etat,
        vue: 'connexion',
        identifiant: issue.identifiant,
        nomAffiche: issue.nom,
        selHex: issue.selHex,
        aMotDePasse: issue.aMotDePasse,
        premierAcces: issue.premierAcces,
        codeValide: action.code,
        info: TEXTES_REJOINDRE.invitationValidee(issue.nom, issue.premierAcces),
      };
    }
    case 'demandeRefusee':
      return { ...etat, demandeId: null, vue: 'invitation', info: '', erreur: action.message };
    case 'compteLu':
      return { ...etat, selHex: action.selHex, aMotDePasse: action.aMotDePasse, premierAcces: action.premierAcces };
    case 'ongletCode':
      return { ...etat, demandeId: null, vue: 'invitation', erreur: '' };
    case 'ongletConnexionDirecte':
      // A direct log-in names its account by hand: nothing from an accepted code carries over.
      return {
        ...etat,
        demandeId: null,
        vue: 'connexion',
        selHex: null,
        codeValide: '',
        premierAcces: false,
        aMotDePasse: true,
        erreur: '',
      };
    case 'annulerDemande':
      return { ...etat, demandeId: null, vue: 'invitation' };
  }
}
