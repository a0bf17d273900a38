// The join screen's rules: its texts, the reading of the host's answers, and the checks made on the
// device before anything is sent.
import { estObjet } from '../valeurs';

export const TEXTES_REJOINDRE = {
  repriseExplication: "Cet appareil a gardé votre accès à l'équipe : reprenez votre session sans code PIN.",
  reprendre: 'Reprendre ma session',
  repriseHorsLigne: 'Poste patron injoignable pour le moment : réessayez une fois sur son Wi-Fi.',
  codeInvalide: 'Tapez le code à 6 chiffres ou collez le lien du code carré affiché chez le patron.',
  codeRefuse: 'Code à 6 chiffres refusé : vérifiez le code affiché chez le patron.',
  invitationRefusee: "Code d'invitation refusé par le poste patron.",
  demandeEnvoyee: "Demande envoyée. Demandez au patron d'appuyer sur Accepter sur son écran.",
  aucunPosteTrouve:
    'Aucun poste patron trouvé : connectez-vous au même Wi-Fi ou au partage de connexion du patron puis réessayez.',
  demandeRefusee: 'Le patron a refusé cette demande : rapprochez-vous de lui si besoin.',
  identifiantVide: 'Saisissez votre identifiant collaborateur.',
  pinInvalide: 'Saisissez votre code PIN à 6 chiffres.',
  compteIntrouvable: 'Compte collaborateur introuvable sur le poste patron.',
  premierAccesDetecte:
    'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
  motDePasseVide: 'Saisissez votre mot de passe.',
  nouveauMdpCourt: 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
  confirmationMdp: 'La confirmation du nouveau mot de passe ne correspond pas.',
  mdpIdentique: 'Choisissez un mot de passe différent du mot de passe initial.',
  nouveauPinInvalide: 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.',
  confirmationPin: 'La confirmation du nouveau PIN ne correspond pas.',
  pinIdentique: 'Choisissez un PIN personnel différent du PIN initial.',
  connexionRefusee: 'Connexion refusée par le poste patron.',
  posteInjoignable: 'Impossible de joindre le poste patron : vérifiez que vous êtes sur le même Wi-Fi puis réessayez.',
  invitationValidee: (nom: string, premierAcces: boolean) =>
    premierAcces
      ? `Invitation validée pour ${nom}. Personnalisez maintenant votre mot de passe et votre code secret.`
      : `Invitation validée pour ${nom}. Saisissez vos accès.`,
} as const;

export type VueRejoindre = 'invitation' | 'attente' | 'connexion';

export function titreRejoindre(vue: VueRejoindre): string {
  if (vue === 'attente') return "En attente d'accord du patron";
  if (vue === 'connexion') return 'Connexion collaborateur';
  return 'Rejoindre mon équipe';
}

export function libelleBoutonConnexion(occupe: boolean, premierAcces: boolean): string {
  if (occupe) return 'Authentification sécurisée...';
  return premierAcces ? "Enregistrer mes accès et ouvrir l'application" : "Se connecter à l'équipe";
}

/** Digits only, at most `max` of them (PIN and code fields). */
export function chiffresSeulement(texte: string, max = 6): string {
  return texte.replace(/[^0-9]/g, '').slice(0, max);
}

/** The code field was given a join link (typed or pasted): validate it at once. */
export function contientLien(texte: string): boolean {
  return /invite=/i.test(texte);
}

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');
const texteOu = (v: unknown, defaut: string): string => (typeof v === 'string' && v !== '' ? v : defaut);

/** What the host's answer to a code makes of the screen. */
export type IssueCode =
  | { type: 'erreur'; message: string }
  | { type: 'attente'; demandeId: string; nom: string; structureNom: string | null }
  | { type: 'connexion'; identifiant: string; nom: string; selHex: string; aMotDePasse: boolean; premierAcces: boolean };

export function issueValidationCode(reponse: unknown): IssueCode {
  const r = estObjet(reponse) ? reponse : {};
  if (r.ok !== true) return { type: 'erreur', message: texteOu(r.erreur, TEXTES_REJOINDRE.codeRefuse) };
  if (r.attente_approbation === true && typeof r.demande_id === 'string' && r.demande_id !== '') {
    return {
      type: 'attente',
      demandeId: r.demande_id,
      nom: texte(r.nom_complet) || texte(r.identifiant),
      structureNom: typeof r.structure_nom === 'string' ? r.structure_nom : null,
    };
  }
  const identifiant = texte(r.identifiant);
  const selHex = texte(r.sel_hex);
  if (identifiant === '' || selHex === '') {
    return { type: 'erreur', message: texteOu(r.erreur, TEXTES_REJOINDRE.invitationRefusee) };
  }
  return {
    type: 'connexion',
    identifiant,
    nom: texte(r.nom_complet) || identifiant,
    selHex,
    aMotDePasse: r.a_mot_de_passe === true,
    premierAcces: r.premier_acces === true,
  };
}

/** What one answer of the request poll makes of the waiting view. */
type IssueStatut = { type: 'acceptee' } | { type: 'attente' } | { type: 'refusee'; message: string };

export function issueStatutDemande(reponse: unknown): IssueStatut {
  const r = estObjet(reponse) ? reponse : {};
  if (r.ok === true && r.statut === 'acceptee' && typeof r.token === 'string' && r.token !== '' && estObjet(r.compte)) {
    return { type: 'acceptee' };
  }
  if (r.statut === 'refusee' || (r.ok !== true && r.statut !== 'en_attente')) {
    return { type: 'refusee', message: texteOu(r.erreur, TEXTES_REJOINDRE.demandeRefusee) };
  }
  return { type: 'attente' };
}

/** The checks made before the salt is asked for: identifier, then PIN. */
export function erreurIdentifiantPin(identifiant: string, pin: string): string | null {
  if (identifiant.trim() === '') return TEXTES_REJOINDRE.identifiantVide;
  if (!/^[0-9]{6}$/.test(pin)) return TEXTES_REJOINDRE.pinInvalide;
  return null;
}

export interface SaisieConnexion {
  pin: string;
  motDePasse: string;
  aMotDePasse: boolean;
  premierAcces: boolean;
  nouveauMdp: string;
  nouveauMdpConfirmation: string;
  nouveauPin: string;
  nouveauPinConfirmation: string;
}

/** The checks made once the account is known, in order; null when the log-in may be sent. */
export function erreurAvantEnvoi(s: SaisieConnexion): string | null {
  if (s.aMotDePasse && s.motDePasse === '') return TEXTES_REJOINDRE.motDePasseVide;
  if (!s.premierAcces) return null;
  if (s.nouveauMdp.length < 6) return TEXTES_REJOINDRE.nouveauMdpCourt;
  if (s.nouveauMdpConfirmation !== s.nouveauMdp) return TEXTES_REJOINDRE.confirmationMdp;
  if (s.aMotDePasse && s.nouveauMdp === s.motDePasse) return TEXTES_REJOINDRE.mdpIdentique;
  if (!/^[0-9]{6}$/.test(s.nouveauPin)) return TEXTES_REJOINDRE.nouveauPinInvalide;
  if (s.nouveauPinConfirmation !== s.nouveauPin) return TEXTES_REJOINDRE.confirmationPin;
  if (s.nouveauPin === s.pin) return TEXTES_REJOINDRE.pinIdentique;
  return null;
}

/** The log-in answer carries what the root needs to open the application. */
export function connexionAcceptee(reponse: unknown): boolean {
  return estObjet(reponse) && reponse.ok === true && typeof reponse.token === 'string' && reponse.token !== '' && estObjet(reponse.compte);
}
