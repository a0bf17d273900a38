// The lock screen of the owner's device: pick an account, type its six-digit PIN (keyboard or the
// on-screen keypad), checked on the device against the account's salted hash.
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { texteErreur } from '../valeurs';
import { identiteApplication } from '../identite';
import { ajusterTexteUneLigne } from '../forms/ajuster-texte';
import { imageIcone } from '../ui/icones';
import { appliquerTheme, lireTheme } from '../ui/preferences';
import {
  chiffresSeulement,
  comptesProposes,
  etatPin,
  identifiantPreselectionne,
  LONGUEUR_PIN,
  ligneEtatPin,
  RAISON_PAR_DEFAUT,
  verifierDeverrouillage,
} from './deverrouillage';
import type { CompteUtilisateur } from './roles';
import './acces.css';

export interface ProprietesEcranVerrouillage {
  comptes: readonly CompteUtilisateur[];
  raisonVerrouillage: string;
  onConnecte: (compte: CompteUtilisateur) => void;
  onRejoindreEquipe?: () => void;
}

const TOUCHES = ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'Effacer', '0', 'OK'] as const;

export function EcranVerrouillage({ comptes, raisonVerrouillage, onConnecte, onRejoindreEquipe }: ProprietesEcranVerrouillage) {
  const offerts = comptesProposes(comptes);
  const [identifiant, setIdentifiant] = useState(() => identifiantPreselectionne(comptes));
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [erreurPin, setErreurPin] = useState(false);
  const [verification, setVerification] = useState(false);
  // Synchronous guard against a second check started before the first has re-rendered.
  const enVerification = useRef(false);
  const montee = useRef(true);
  const titre = useRef<HTMLParagraphElement>(null);
  const champPin = useRef<HTMLInputElement>(null);
  const selecteurCompte = useRef<HTMLSelectElement>(null);
  const plusieursComptes = offerts.length > 1;

  // The keyboard starts where the person acts first: the account to pick when there are several,
  // else the PIN. The focus would otherwise be left on the page's body by the screen it replaces.
  useEffect(() => {
    (plusieursComptes ? selecteurCompte.current : champPin.current)?.focus();
    // Once, when the screen shows: a list of accounts that changes meanwhile moves nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    montee.current = true;
    // The device's stored theme: the lock screen shows before any account's is read.
    appliquerTheme(lireTheme());
    return () => {
      montee.current = false;
    };
  }, []);

  useLayoutEffect(() => {
    const ajuster = () => ajusterTexteUneLigne(titre.current, { minPx: 13.5, maxPx: 20 });
    ajuster();
    window.addEventListener('resize', ajuster);
    window.addEventListener('orientationchange', ajuster);
    return () => {
      window.removeEventListener('resize', ajuster);
      window.removeEventListener('orientationchange', ajuster);
    };
  }, []);

  const changerPin = (valeur: string) => {
    setPin(chiffresSeulement(valeur));
    setErreur('');
    setErreurPin(false);
  };

  const changerCompte = (valeur: string) => {
    setIdentifiant(valeur);
    setErreur('');
    setErreurPin(false);
  };

  async function deverrouiller() {
    if (enVerification.current) return;
    enVerification.current = true;
    setVerification(true);
    try {
      const resultat = await verifierDeverrouillage(comptes, identifiant, pin);
      if (!montee.current) return;
      if (resultat.ok) {
        setErreur('');
        setErreurPin(false);
        onConnecte(resultat.compte);
        return;
      }
      setErreur(resultat.erreur);
      if (resultat.pinIncorrect) {
        setErreurPin(true);
        setPin('');
        champPin.current?.focus();
      }
    } catch (e) {
      // A damaged salt or a failing crypto back-end: say so rather than pretend the PIN was wrong.
      if (montee.current) setErreur(`Vérification impossible : ${texteErreur(e)}`);
    } finally {
      enVerification.current = false;
      if (montee.current) setVerification(false);
    }
  }

  const soumettre = (e: FormEvent) => {
    e.preventDefault();
    void deverrouiller();
  };

  const toucher = (touche: (typeof TOUCHES)[number]) => {
    if (enVerification.current) return;
    if (touche === 'OK') {
      void deverrouiller();
    } else if (touche === 'Effacer') {
      changerPin(pin.slice(0, -1));
    } else if (pin.length < LONGUEUR_PIN) {
      changerPin(pin + touche);
    }
  };

  const etat = etatPin(pin, erreurPin);

  return (
    <div className="zorvel-acces-colonne zorvel-verrouillage">
      <form className="zorvel-card zorvel-acces-carte" data-testid="ecran-connexion" onSubmit={soumettre} noValidate aria-labelledby="verrou-titre">
        <div className="zorvel-verrou-entete">
          <img
            className="zorvel-verrou-logo"
            src="./favicon.svg"
            alt={`Logo ${identiteApplication.nom}`}
            width={44}
            height={44}
            data-testid="logo-unique-connexion"
          />
          {/* The page's heading is the gate header's: the card names the form with the same name. */}
          <p id="verrou-titre" ref={titre} className="zorvel-acces-nom zorvel-verrou-nom">
            {identiteApplication.nom}
          </p>
          <p className="zorvel-acces-sous-titre">{raisonVerrouillage || RAISON_PAR_DEFAUT}</p>
        </div>

        <div className="zorvel-field">
          <label htmlFor="verrou-identifiant">Compte *</label>
          {plusieursComptes ? (
            <select
              ref={selecteurCompte}
              id="verrou-identifiant"
              className="zorvel-select"
              data-testid="login-identifiant"
              value={identifiant}
              onChange={(e) => changerCompte(e.target.value)}
            >
              {offerts.map((c) => (
                <option key={c.id} value={c.identifiant}>
                  {`${c.nom_complet} (${c.identifiant})`}
                </option>
              ))}
            </select>
          ) : (
            <input
              id="verrou-identifiant"
              className="zorvel-input"
              type="text"
              autoComplete="username"
              autoCapitalize="none"
              spellCheck={false}
              data-testid="login-identifiant"
              value={identifiant}
              onChange={(e) => changerCompte(e.target.value)}
            />
          )}
        </div>

        <div className="zorvel-field">
          <label htmlFor="verrou-pin">Code PIN (6 chiffres) *</label>
          <input
            ref={champPin}
            id="verrou-pin"
            className="zorvel-input zorvel-verrou-pin"
            type="password"
            inputMode="numeric"
            autoComplete="current-password"
            maxLength={LONGUEUR_PIN}
            placeholder="••••••"
            data-testid="login-pin"
            aria-describedby="verrou-etat-pin"
            value={pin}
            readOnly={verification}
            onChange={(e) => changerPin(e.target.value)}
          />
        </div>

        <div className="zorvel-pin-dots" data-etat={etat} aria-hidden="true">
          {Array.from({ length: LONGUEUR_PIN }, (_, i) => (
            <span key={i} className={i < pin.length ? 'zorvel-pin-dot filled' : 'zorvel-pin-dot'} />
          ))}
        </div>
        <p id="verrou-etat-pin" className="zorvel-verrou-etat" role="status" aria-live="polite">
          {ligneEtatPin(pin.length, verification, erreurPin)}
        </p>

        <div className="zorvel-verrou-clavier" role="group" aria-label="Clavier numérique PIN" data-testid="clavier-pin-tactile">
          {TOUCHES.map((t) => (
            <button
              key={t}
              type="button"
              className={t === 'OK' ? 'zorvel-btn primaire' : 'zorvel-btn'}
              disabled={t === 'OK' && (verification || pin.length < LONGUEUR_PIN)}
              aria-disabled={verification || undefined}
              onClick={() => toucher(t)}
            >
              {t}
            </button>
          ))}
        </div>

        {erreur !== '' && (
          <p className="zorvel-error" role="alert">
            {erreur}
          </p>
        )}

        <button type="submit" className="zorvel-btn primaire zorvel-acces-large" data-testid="bouton-deverrouiller" disabled={verification}>
          {imageIcone('cadenas')}
          {verification ? 'Vérification...' : "Déverrouiller l'application"}
        </button>

        {onRejoindreEquipe && (
          <button type="button" className="zorvel-btn zorvel-acces-large" data-testid="btn-rejoindre-equipe-connexion" onClick={onRejoindreEquipe}>
            {imageIcone('equipe')}
            Rejoindre mon équipe
          </button>
        )}
      </form>
    </div>
  );
}
