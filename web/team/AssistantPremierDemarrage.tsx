// The first-run assistant: the owner's identifier, PIN and country, then the organisation's name,
// town of signature and signatory. What is typed (never the PIN) survives a restart as a draft.
import { useEffect, useRef, useState, type CSSProperties, type FormEvent } from 'react';
import { texteErreur } from '../valeurs';
import { identiteApplication } from '../identite';
import { repartirColonnesMobile, type ProfilLargeur } from '../forms/agencement';
import { imageIcone } from '../ui/icones';
import { libellePays, paysDisponibles } from '../forms/monnaie';
import { chiffresSeulement } from './deverrouillage';
import {
  effacerBrouillonAssistant,
  ecrireBrouillonAssistant,
  erreurAssistant,
  lireBrouillonAssistant,
  structureDepuisAssistant,
  type ValeursAssistant,
} from './premier-demarrage';
import type { StructureOrganisation } from '../documents/modele';
import './acces.css';

export interface ProprietesAssistantPremierDemarrage {
  onTerminer: (identifiant: string, pin: string, structure: StructureOrganisation) => Promise<void>;
  onRejoindreEquipe?: () => void;
}

type ChampTexte = 'nomOrganisme' | 'villeSignature' | 'signataireNom' | 'signataireFonction';

interface ChampEtape2 {
  cle: ChampTexte;
  /** The key the label and phone-column rules read (settings field names). */
  cleAgencement: string;
  id: string;
  libelle: string;
  profil: ProfilLargeur;
  pourcentage: number;
  ligne: number;
}

/** Two lines of the adaptive form grid: 65/35 and 60/40. */
const CHAMPS_ETAPE_2: readonly ChampEtape2[] = [
  { cle: 'nomOrganisme', cleAgencement: 'nom_organisme', id: 'assistant-nom-organisme', libelle: 'Nom de votre structure', profil: 'etendu', pourcentage: 65, ligne: 0 },
  { cle: 'villeSignature', cleAgencement: 'ville_signature', id: 'assistant-ville', libelle: 'Ville de signature', profil: 'modere', pourcentage: 35, ligne: 0 },
  { cle: 'signataireNom', cleAgencement: 'signataire_nom', id: 'assistant-signataire', libelle: 'Nom complet du signataire', profil: 'etendu', pourcentage: 60, ligne: 1 },
  { cle: 'signataireFonction', cleAgencement: 'signataire_fonction', id: 'assistant-fonction', libelle: 'Fonction du signataire', profil: 'genereux', pourcentage: 40, ligne: 1 },
];

const COLONNES_MOBILE = repartirColonnesMobile(
  CHAMPS_ETAPE_2.map((c) => ({ cle: c.cleAgencement, libelle: c.libelle, type: 'texte' })),
);


export function AssistantPremierDemarrage({ onTerminer, onRejoindreEquipe }: ProprietesAssistantPremierDemarrage) {
  const [valeurs, setValeurs] = useState<ValeursAssistant>(lireBrouillonAssistant);
  const [erreur, setErreur] = useState('');
  const [enCours, setEnCours] = useState(false);
  // Synchronous guard: two clicks in one frame both see `enCours` false in their closures.
  const creationLancee = useRef(false);
  const termine = useRef(false);
  const champIdentifiant = useRef<HTMLInputElement>(null);
  const champPin = useRef<HTMLInputElement>(null);
  const focusApres = useRef<'identifiant' | 'pin' | null>(null);

  const { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } = valeurs;
  useEffect(() => {
    if (termine.current) return;
    ecrireBrouillonAssistant({ etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction });
  }, [etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction]);

  // Each step starts on its first field: the button that led there is gone with the other step. Runs
  // before the next effect, which puts the focus on a field in error instead.
  const carte = useRef<HTMLFormElement>(null);
  useEffect(() => {
    if (focusApres.current) return;
    carte.current?.querySelector<HTMLElement>('input, select')?.focus();
  }, [etape]);

  useEffect(() => {
    // The field in error is on step 1: focus it once that step is drawn.
    const cible = focusApres.current;
    if (!cible || etape !== 1) return;
    focusApres.current = null;
    (cible === 'pin' ? champPin : champIdentifiant).current?.focus();
  });

  const changer = <K extends keyof ValeursAssistant>(cle: K, valeur: ValeursAssistant[K]) =>
    setValeurs((v) => ({ ...v, [cle]: valeur }));

  // While the account is created nothing else of the assistant acts: the first click of a double
  // click clears the error above the buttons, the buttons move up, and the second click would land
  // on whatever came under the pointer (the join button turned an owner's device into a
  // collaborator's).
  const occupe = () => creationLancee.current;

  const allerA = (nouvelleEtape: number) => {
    if (occupe()) return;
    setErreur('');
    changer('etape', nouvelleEtape);
  };

  async function soumettre(e: FormEvent) {
    e.preventDefault();
    if (creationLancee.current) return;
    const probleme = erreurAssistant(valeurs);
    if (probleme) {
      setErreur(probleme.texte);
      // Both fields live on step 1: an error raised on step 2 takes the user back to them.
      focusApres.current = probleme.champ;
      changer('etape', 1);
      return;
    }
    setErreur('');
    creationLancee.current = true;
    setEnCours(true);
    try {
      await onTerminer(valeurs.identifiant.trim(), valeurs.pin, structureDepuisAssistant(valeurs));
      termine.current = true;
      effacerBrouillonAssistant();
    } catch (err) {
      setErreur(`Création du compte impossible : ${texteErreur(err)}`);
      creationLancee.current = false;
      setEnCours(false);
    }
  }

  return (
    <div className="zorvel-acces-colonne zorvel-assistant">
      <form ref={carte} className="zorvel-card zorvel-acces-carte" onSubmit={soumettre} noValidate aria-labelledby="assistant-titre">
        {/* The page's heading is the gate header's: the card names the form with the same name. */}
        <p id="assistant-titre" className="zorvel-acces-nom">
          {identiteApplication.nom}
        </p>
        <p className="zorvel-acces-sous-titre">Initialisation de l'appareil maître</p>

        {etape === 1 ? (
          <div className="zorvel-acces-champs">
            <div className="zorvel-field">
              <label htmlFor="assistant-identifiant">Identifiant du Propriétaire *</label>
              <input
                ref={champIdentifiant}
                id="assistant-identifiant"
                className="zorvel-input"
                type="text"
                autoComplete="username"
                autoCapitalize="none"
                spellCheck={false}
                data-testid="champ-identifiant"
                value={identifiant}
                onChange={(e) => changer('identifiant', e.target.value)}
              />
            </div>
            <div className="zorvel-field">
              <label htmlFor="assistant-pin">Code PIN personnel (6 chiffres) *</label>
              <input
                ref={champPin}
                id="assistant-pin"
                className="zorvel-input"
                type="password"
                inputMode="numeric"
                autoComplete="new-password"
                maxLength={6}
                data-testid="champ-pin"
                value={valeurs.pin}
                onChange={(e) => changer('pin', chiffresSeulement(e.target.value))}
              />
            </div>
            <div className="zorvel-field">
              <label htmlFor="assistant-pays">Pays et devise (CFA / RDC hors ligne) *</label>
              <select
                id="assistant-pays"
                className="zorvel-select"
                data-testid="champ-pays"
                value={paysCode}
                onChange={(e) => changer('paysCode', e.target.value)}
              >
                {paysDisponibles.map((p) => (
                  <option key={p.code} value={p.code}>
                    {libellePays(p)}
                  </option>
                ))}
              </select>
            </div>
          </div>
        ) : (
          <div className="zorvel-form-grid" data-agencement-adaptatif="1">
            {CHAMPS_ETAPE_2.map((c) => (
              <div
                key={c.cle}
                className="zorvel-field"
                style={{ '--zorvel-ratio': c.pourcentage } as CSSProperties}
                data-ratio-pct={c.pourcentage}
                data-profil-largeur={c.profil}
                data-ligne-form={c.ligne}
                data-mob-col={COLONNES_MOBILE[c.cleAgencement] ?? 'full'}
              >
                <label htmlFor={c.id}>{c.libelle}</label>
                <input
                  id={c.id}
                  className="zorvel-input"
                  type="text"
                  value={valeurs[c.cle]}
                  onChange={(e) => changer(c.cle, e.target.value)}
                />
              </div>
            ))}
          </div>
        )}

        {erreur !== '' && (
          <p className="zorvel-error" role="alert">
            {erreur}
          </p>
        )}

        <div className="zorvel-form-actions zorvel-acces-actions">
          {etape === 1 ? (
            <button type="button" className="zorvel-btn" disabled={enCours} onClick={() => allerA(2)}>
              Configurer ma structure
            </button>
          ) : (
            <button type="button" className="zorvel-btn" disabled={enCours} onClick={() => allerA(1)}>
              Précédent
            </button>
          )}
          <button type="submit" className="zorvel-btn primaire" data-testid="bouton-creer-proprietaire" disabled={enCours}>
            Créer le compte et démarrer
          </button>
        </div>

        {onRejoindreEquipe && (
          <>
            <hr className="zorvel-acces-separateur" />
            <button
              type="button"
              className="zorvel-btn zorvel-acces-rejoindre"
              data-testid="btn-rejoindre-equipe-accueil"
              disabled={enCours}
              onClick={() => {
                if (!occupe()) onRejoindreEquipe();
              }}
            >
              {imageIcone('equipe')}
              Rejoindre mon équipe (Wi-Fi local)
            </button>
          </>
        )}
      </form>
    </div>
  );
}
