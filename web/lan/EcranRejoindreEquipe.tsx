// The first screen of a collaborator's device without a session: join the owner's team with the
// six-digit code (typed, or a pasted join link), wait for the owner's approval of an express code,
// or log in with identifier, PIN and password, replacing the initial credentials at a first access.
import { useEffect, useReducer, useRef, type FormEvent, type ReactNode } from 'react';
import { focaliserRepere } from '../ui/focus';
import { adresseLogoEditeur, identiteApplication } from '../identite';
import { imageIcone } from '../ui/icones';
import { connecterCollaborateur, demanderRejoindre, lireSelCompte, lireStatutDemande, type ReponseHote } from './connexion-collaborateur';
import { etatInitialRejoindre, reduireRejoindre } from './etat-rejoindre';
import { libelleAppareil, lireInvitation } from './invitation';
import {
  chiffresSeulement,
  connexionAcceptee,
  contientLien,
  erreurAvantEnvoi,
  erreurIdentifiantPin,
  issueStatutDemande,
  issueValidationCode,
  libelleBoutonConnexion,
  TEXTES_REJOINDRE,
  titreRejoindre,
} from './rejoindre-regles';
import './EcranRejoindreEquipe.css';

/** How often the waiting view asks the host whether the owner decided. */
const PERIODE_SONDAGE_DEMANDE_MS = 1200;

export interface ProprietesEcranRejoindreEquipe {
  /** The organisation's name from the host search; may be empty. */
  structureNom?: string;
  /** The `invite` value of the page address. */
  inviteParam?: string;
  /** Shown as the error when the screen opens, and again whenever it changes. */
  messageInitial?: string;
  /** Called with the host's log-in answer (it has `token` and `compte`). */
  onConnecteWifi: (reponse: ReponseHote) => void;
  /** When given, offers to use this device as an independent owner's device. */
  onQuitterModeSecondaire?: () => void;
  /**
   * When given (the device keeps a reconnection record: it joined by code, it may have no PIN),
   * offers to take the session back without any PIN. Answers the text to show when it could not.
   */
  onReprendreSession?: () => Promise<string | null>;
}

const texteOu = (v: unknown, defaut: string) => (typeof v === 'string' && v !== '' ? v : defaut);

export function EcranRejoindreEquipe({
  structureNom = '',
  inviteParam = '',
  messageInitial = '',
  onConnecteWifi,
  onQuitterModeSecondaire,
  onReprendreSession,
}: ProprietesEcranRejoindreEquipe) {
  const [etat, envoyer] = useReducer(reduireRejoindre, undefined, () =>
    etatInitialRejoindre(inviteParam, structureNom, messageInitial),
  );
  const {
    vue,
    code,
    demandeId,
    nomStructure,
    identifiant,
    nomAffiche,
    selHex,
    aMotDePasse,
    premierAcces,
    codeValide,
    motDePasse,
    pin,
    nouveauMdp,
    nouveauMdpConfirmation,
    nouveauPin,
    nouveauPinConfirmation,
    erreur,
    info,
    occupe,
  } = etat;

  // A double click or Enter pressed twice must not send twice: the flag in state lags one render.
  const enCours = useRef(false);
  // Raised by a tab, a cancel or the screen leaving: an answer to a request sent before is dropped.
  const generation = useRef(0);
  useEffect(() => () => void generation.current++, []);
  const rappelConnexion = useRef(onConnecteWifi);
  rappelConnexion.current = onConnecteWifi;

  useEffect(() => envoyer({ type: 'erreur', message: messageInitial }), [messageInitial]);

  // The screen that led here (the assistant, the lock screen) is gone with its button: the keyboard
  // and a screen reader start from this screen's heading.
  const titre = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    if (titre.current) focaliserRepere(titre.current);
  }, []);

  // The owner's decision: asked at once, then every 1.2 s while this view waits. An answer that
  // arrives after the view changed or the screen went is dropped.
  useEffect(() => {
    if (vue !== 'attente' || demandeId === null) return;
    let vivant = true;
    let enVol = false;
    const sonder = async () => {
      if (!vivant || enVol) return;
      enVol = true;
      try {
        const reponse = await lireStatutDemande(demandeId);
        if (!vivant) return;
        const issue = issueStatutDemande(reponse);
        if (issue.type === 'acceptee') {
          vivant = false;
          rappelConnexion.current(reponse);
        } else if (issue.type === 'refusee') {
          vivant = false;
          envoyer({ type: 'demandeRefusee', message: issue.message });
        }
      } catch {
        // Off the network for a moment: the next poll asks again.
      } finally {
        enVol = false;
      }
    };
    void sonder();
    const minuterie = setInterval(() => void sonder(), PERIODE_SONDAGE_DEMANDE_MS);
    return () => {
      vivant = false;
      clearInterval(minuterie);
    };
  }, [vue, demandeId]);

  const envoyerErreur = (message: string) => envoyer({ type: 'erreur', message });

  async function occuperPendant(travail: () => Promise<void>) {
    if (enCours.current) return;
    enCours.current = true;
    envoyer({ type: 'occupe', occupe: true });
    try {
      await travail();
    } finally {
      enCours.current = false;
      envoyer({ type: 'occupe', occupe: false });
    }
  }

  function reprendreSession(reprendre: () => Promise<string | null>) {
    if (enCours.current) return;
    envoyer({ type: 'envoiDebute', effacerInfo: true });
    const depart = generation.current;
    void occuperPendant(async () => {
      const echec = await reprendre();
      if (echec !== null && generation.current === depart) envoyerErreur(echec);
    });
  }

  function validerCode(texte: string) {
    if (enCours.current) return;
    envoyer({ type: 'envoiDebute', effacerInfo: true });
    const { code: lu } = lireInvitation(texte);
    if (!/^[0-9]{6}$/.test(lu)) {
      envoyerErreur(TEXTES_REJOINDRE.codeInvalide);
      return;
    }
    const depart = generation.current;
    void occuperPendant(async () => {
      try {
        const issue = issueValidationCode(await demanderRejoindre(texte, libelleAppareil()));
        if (generation.current !== depart) return;
        envoyer(issue.type === 'erreur' ? { type: 'erreur', message: issue.message } : { type: 'codeAccepte', issue, code: lu });
      } catch {
        if (generation.current === depart) envoyerErreur(TEXTES_REJOINDRE.aucunPosteTrouve);
      }
    });
  }

  function changerCode(texte: string) {
    envoyer({ type: 'codeSaisi', texte });
    if (contientLien(texte)) validerCode(texte);
  }

  function seConnecter() {
    if (enCours.current) return;
    envoyer({ type: 'envoiDebute', effacerInfo: false });
    const id = identifiant.trim().toLowerCase();
    const refus = erreurIdentifiantPin(id, pin);
    if (refus) {
      envoyerErreur(refus);
      return;
    }
    const depart = generation.current;
    const aJour = () => generation.current === depart;
    void occuperPendant(async () => {
      try {
        let sel = selHex;
        let avecMotDePasse = aMotDePasse;
        let premier = premierAcces;
        if (sel === null) {
          const compte = await lireSelCompte(id);
          if (!aJour()) return;
          if (compte.ok !== true || typeof compte.sel_hex !== 'string' || compte.sel_hex === '') {
            envoyerErreur(texteOu(compte.erreur, TEXTES_REJOINDRE.compteIntrouvable));
            return;
          }
          sel = compte.sel_hex;
          avecMotDePasse = compte.a_mot_de_passe === true;
          premier = compte.premier_acces === true;
          envoyer({ type: 'compteLu', selHex: sel, aMotDePasse: avecMotDePasse, premierAcces: premier });
          if (premier && (nouveauMdp === '' || nouveauPin === '')) {
            envoyerErreur(TEXTES_REJOINDRE.premierAccesDetecte);
            return;
          }
        }
        const avantEnvoi = erreurAvantEnvoi({
          pin,
          motDePasse,
          aMotDePasse: avecMotDePasse,
          premierAcces: premier,
          nouveauMdp,
          nouveauMdpConfirmation,
          nouveauPin,
          nouveauPinConfirmation,
        });
        if (avantEnvoi) {
          envoyerErreur(avantEnvoi);
          return;
        }
        const reponse = await connecterCollaborateur({
          identifiant: id,
          selHex: sel,
          pin,
          motDePasse: avecMotDePasse ? motDePasse : '',
          codeInvite: codeValide,
          nouveauPin: premier ? nouveauPin : '',
          nouveauMotDePasse: premier ? nouveauMdp : '',
          deviceLabel: libelleAppareil(),
        });
        if (!aJour()) return;
        if (!connexionAcceptee(reponse)) {
          envoyerErreur(texteOu(reponse.erreur, TEXTES_REJOINDRE.connexionRefusee));
          return;
        }
        rappelConnexion.current(reponse);
      } catch {
        if (aJour()) envoyerErreur(TEXTES_REJOINDRE.posteInjoignable);
      }
    });
  }

  // Leaving a view drops the answer to any request it sent.
  function changerVue(action: 'ongletCode' | 'ongletConnexionDirecte' | 'annulerDemande') {
    generation.current++;
    envoyer({ type: action });
  }

  const soumettre = (action: () => void) => (e: FormEvent) => {
    e.preventDefault();
    action();
  };

  let corps: ReactNode;
  if (vue === 'attente') {
    corps = (
      <div className="zorvel-rejoindre-attente" data-testid="bloc-attente-approbation-wifi">
        <p>
          {nomAffiche ? `${nomAffiche}, regardez` : 'Regardez'} l'écran du patron et demandez-lui de toucher{' '}
          <strong>Accepter</strong>.
        </p>
        <button type="button" className="zorvel-btn" onClick={() => changerVue('annulerDemande')}>
          Annuler la demande
        </button>
      </div>
    );
  } else if (vue === 'invitation') {
    corps = (
      <form className="zorvel-rejoindre-form" data-testid="form-rejoindre-code" noValidate onSubmit={soumettre(() => validerCode(code))}>
        <p className="zorvel-rejoindre-aide">
          Connectez-vous au même Wi-Fi ou au partage de connexion du patron, puis scannez son QR Code ou tapez les 6
          chiffres affichés sur son écran.
        </p>
        <div className="zorvel-field">
          <label htmlFor="wifi-invite-code">Code à 6 chiffres (valable 15 minutes) *</label>
          <input
            id="wifi-invite-code"
            data-testid="wifi-input-code"
            className="zorvel-input zorvel-rejoindre-code"
            inputMode="numeric"
            autoComplete="one-time-code"
            placeholder="000000"
            value={code}
            onChange={(e) => changerCode(e.target.value)}
          />
        </div>
        <button
          type="submit"
          className="zorvel-btn primaire zorvel-rejoindre-plein"
          data-testid="btn-verifier-invitation-wifi"
          disabled={occupe}
        >
          {occupe ? 'Recherche automatique du poste patron...' : 'Rejoindre mon équipe'}
        </button>
      </form>
    );
  } else {
    corps = (
      <form
        className="zorvel-rejoindre-form"
        data-testid="form-connexion-collaborateur"
        noValidate
        onSubmit={soumettre(seConnecter)}
      >
        {nomAffiche && (
          <p className="zorvel-rejoindre-collaborateur">
            Collaborateur : <strong>{nomAffiche}</strong>
          </p>
        )}
        <div className="zorvel-field">
          <label htmlFor="wifi-id">Identifiant collaborateur *</label>
          <input
            id="wifi-id"
            data-testid="wifi-login-identifiant"
            className="zorvel-input"
            autoComplete="username"
            autoCapitalize="none"
            spellCheck={false}
            readOnly={codeValide !== ''}
            value={identifiant}
            onChange={(e) => envoyer({ type: 'identifiantSaisi', identifiant: e.target.value })}
          />
        </div>
        {aMotDePasse && (
          <ChampSecret
            id="wifi-mdp"
            testId="wifi-login-mdp"
            libelle={premierAcces ? 'Mot de passe initial (remis par le patron) *' : 'Mot de passe personnel *'}
            autoComplete="current-password"
            valeur={motDePasse}
            onValeur={(valeur) => envoyer({ type: 'secretSaisi', champ: 'motDePasse', valeur })}
          />
        )}
        <ChampSecret
          id="wifi-pin"
          testId="wifi-login-pin"
          libelle={premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *'}
          pin
          placeholder="••••••"
          valeur={pin}
          onValeur={(valeur) => envoyer({ type: 'secretSaisi', champ: 'pin', valeur })}
        />
        {premierAcces && (
          <fieldset className="zorvel-rejoindre-premier-acces" data-testid="bloc-personnalisation-premier-acces">
            <legend>Premier accès — Personnalisation obligatoire</legend>
            <ChampSecret
              id="wifi-new-mdp"
              testId="wifi-new-mdp"
              libelle="Nouveau mot de passe personnel (6+ car.) *"
              autoComplete="new-password"
              valeur={nouveauMdp}
              onValeur={(valeur) => envoyer({ type: 'secretSaisi', champ: 'nouveauMdp', valeur })}
            />
            <ChampSecret
              id="wifi-new-mdp-c"
              testId="wifi-new-mdp-confirm"
              libelle="Confirmer le nouveau mot de passe *"
              autoComplete="new-password"
              valeur={nouveauMdpConfirmation}
              onValeur={(valeur) => envoyer({ type: 'secretSaisi', champ: 'nouveauMdpConfirmation', valeur })}
            />
            <div className="zorvel-rejoindre-deux-colonnes">
              <ChampSecret
                id="wifi-new-pin"
                testId="wifi-new-pin"
                libelle="Nouveau PIN (6 chiffres) *"
                pin
                valeur={nouveauPin}
                onValeur={(valeur) => envoyer({ type: 'secretSaisi', champ: 'nouveauPin', valeur })}
              />
              <ChampSecret
                id="wifi-new-pin-c"
                testId="wifi-new-pin-confirm"
                libelle="Confirmer le nouveau PIN *"
                pin
                valeur={nouveauPinConfirmation}
                onValeur={(valeur) => envoyer({ type: 'secretSaisi', champ: 'nouveauPinConfirmation', valeur })}
              />
            </div>
          </fieldset>
        )}
        <button
          type="submit"
          className="zorvel-btn primaire zorvel-rejoindre-plein"
          data-testid="btn-connexion-collaborateur-wifi"
          disabled={occupe}
        >
          {imageIcone('cadenas', 18)}
          {libelleBoutonConnexion(occupe, premierAcces)}
        </button>
      </form>
    );
  }

  return (
    <div className="zorvel-card zorvel-rejoindre" data-testid="ecran-rejoindre-equipe">
      <header className="zorvel-rejoindre-entete">
        <div className="zorvel-rejoindre-logos">
          <img className="zorvel-rejoindre-icone" src="./favicon.svg" width={48} height={48} alt="" />
          <span className="zorvel-rejoindre-editeur">
            <img src={adresseLogoEditeur} alt="Logo ZORVEL" />
          </span>
        </div>
        <h2 ref={titre} className="zorvel-rejoindre-titre">
          {titreRejoindre(vue)}
        </h2>
        <p className="zorvel-rejoindre-sous-titre">
          {identiteApplication.nom} · {nomStructure || structureNom || 'Même Wi-Fi ou partage de connexion'}
        </p>
      </header>

      <div className="zorvel-rejoindre-onglets">
        <button
          type="button"
          className={`zorvel-btn${vue !== 'connexion' ? ' primaire' : ''}`}
          data-testid="onglet-rejoindre-invite"
          aria-pressed={vue !== 'connexion'}
          onClick={() => changerVue('ongletCode')}
        >
          {imageIcone('equipe', 18)}
          Code 6 chiffres
        </button>
        <button
          type="button"
          className={`zorvel-btn${vue === 'connexion' ? ' primaire' : ''}`}
          data-testid="onglet-connexion-directe"
          aria-pressed={vue === 'connexion'}
          onClick={() => changerVue('ongletConnexionDirecte')}
        >
          {imageIcone('cadenas', 18)}
          Connexion directe
        </button>
      </div>

      {info && (
        <div className="zorvel-alert-info" data-testid="info-rejoindre">
          {info}
        </div>
      )}
      {erreur && (
        <p className="zorvel-error" role="alert" data-testid="erreur-rejoindre">
          {erreur}
        </p>
      )}

      {onReprendreSession && vue !== 'attente' && (
        <div className="zorvel-rejoindre-reprise">
          <p>{TEXTES_REJOINDRE.repriseExplication}</p>
          <button
            type="button"
            className="zorvel-btn primaire zorvel-rejoindre-plein"
            data-testid="btn-reprendre-session-wifi"
            disabled={occupe}
            onClick={() => reprendreSession(onReprendreSession)}
          >
            {imageIcone('equipe', 18)}
            {TEXTES_REJOINDRE.reprendre}
          </button>
        </div>
      )}

      {corps}

      {onQuitterModeSecondaire && (
        <>
          <hr className="zorvel-rejoindre-separateur" />
          <button
            type="button"
            className="zorvel-btn zorvel-rejoindre-plein"
            data-testid="btn-retour-mode-maitre"
            onClick={onQuitterModeSecondaire}
          >
            Utiliser cet appareil comme poste patron indépendant
          </button>
        </>
      )}
    </div>
  );
}

interface ProprietesChampSecret {
  id: string;
  testId: string;
  libelle: string;
  valeur: string;
  onValeur: (valeur: string) => void;
  /** A PIN: digits only, six at most, numeric keyboard. */
  pin?: boolean;
  autoComplete?: string;
  placeholder?: string;
}

/** A password or PIN field with its label. */
function ChampSecret({ id, testId, libelle, valeur, onValeur, pin = false, autoComplete = 'off', placeholder }: ProprietesChampSecret) {
  return (
    <div className="zorvel-field">
      <label htmlFor={id}>{libelle}</label>
      <input
        id={id}
        data-testid={testId}
        className="zorvel-input"
        type="password"
        inputMode={pin ? 'numeric' : undefined}
        maxLength={pin ? 6 : undefined}
        autoComplete={autoComplete}
        placeholder={placeholder}
        value={valeur}
        onChange={(e) => onValeur(pin ? chiffresSeulement(e.target.value) : e.target.value)}
      />
    </div>
  );
}
