// The "Mises à jour & Nouveautés" screen: check for a new version on request, install a verified one,
// and read the release notes offline. One action at a time; every manifest value is shown as text.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { texteErreur } from '../valeurs';
import { identiteApplication } from '../identite';
import { imageIcone } from '../ui/icones';
import { installerMiseAJour, lancerApkVerifie } from './installation';
import { tailleOctets, texteChamp, type ManifesteMaj } from './manifeste';
import { FILTRES_NOUVEAUTES, filtrerNouveautes, modeleEcranMaj, type CategorieChangement, type FiltreNouveautes } from './nouveautes';
import {
  empreinteCourte,
  largeurBarre,
  libellePoints,
  texteDerniereVerification,
  texteProgression,
  texteTaille,
  type ProgressionMaj,
} from './presentation';
import { lireDerniereVerification } from './rappel';
import { PHRASE_AUCUNE_CONNEXION_AUTOMATIQUE } from './textes';
import { verifierMisesAJour } from './verification';
import './EcranMisesAJour.css';

interface ProprietesEcranMisesAJour {
  /** The unlocked account's identifier, recorded in the journal entries of an installation. */
  utilisateur?: string;
  /** Called after every check, so that the root hides the reminder. */
  onRappelAcquitte?: () => void;
}

const CLASSE_BADGE: Record<CategorieChangement, string> = {
  Nouveautés: 'zorvel-badge vert',
  Améliorations: 'zorvel-badge',
  Corrections: 'zorvel-badge orange',
};

export function EcranMisesAJour({ utilisateur = 'proprietaire', onRappelAcquitte }: ProprietesEcranMisesAJour) {
  const [filtre, setFiltre] = useState<FiltreNouveautes>('Tout');
  const [verification, setVerification] = useState(false);
  const [installation, setInstallation] = useState(false);
  const [information, setInformation] = useState('');
  const [erreur, setErreur] = useState('');
  const [manifeste, setManifeste] = useState<ManifesteMaj | null>(null);
  const [progression, setProgression] = useState<ProgressionMaj | null>(null);
  const [apkEnAttente, setApkEnAttente] = useState<{ chemin: string; empreinte: string } | null>(null);
  const [derniereVerification, setDerniereVerification] = useState(lireDerniereVerification);
  const idTitre = useId();

  // State updates arrive a render late; the ref closes the gap a double click would slip through.
  const actionEnCours = useRef(false);
  const monte = useRef(false);
  useEffect(() => {
    monte.current = true;
    return () => {
      monte.current = false;
    };
  }, []);

  /** Runs `corps` unless another action runs; `indicateur` marks the buttons busy meanwhile. */
  async function uneActionALaFois(indicateur: ((actif: boolean) => void) | null, corps: () => Promise<void>) {
    if (actionEnCours.current) return;
    actionEnCours.current = true;
    indicateur?.(true);
    try {
      await corps();
    } finally {
      actionEnCours.current = false;
      if (monte.current) indicateur?.(false);
    }
  }

  const verifier = () =>
    uneActionALaFois(setVerification, async () => {
      setErreur('');
      setInformation('Vérification ponctuelle auprès de ZORVEL en cours…');
      const resultat = await verifierMisesAJour();
      onRappelAcquitte?.();
      if (!monte.current) return;
      setDerniereVerification(lireDerniereVerification());
      if (!resultat.ok) {
        setInformation('');
        setErreur(resultat.message);
      } else {
        setManifeste(resultat.miseAJourDisponible && resultat.manifeste ? resultat.manifeste : null);
        setInformation(resultat.message);
      }
    });

  const installer = (offert: ManifesteMaj) =>
    uneActionALaFois(setInstallation, async () => {
      setErreur('');
      setApkEnAttente(null);
      try {
        const resultat = await installerMiseAJour({
          manifeste: offert,
          utilisateur,
          onProgression: (p) => {
            if (monte.current) setProgression(p);
          },
        });
        if (!monte.current) return;
        if (!resultat.ok) {
          setErreur(resultat.message);
          return;
        }
        if (resultat.permissionRequise && resultat.cheminLocal) {
          setApkEnAttente({ chemin: resultat.cheminLocal, empreinte: texteChamp(offert.sha256_binaire) });
        }
        setInformation(resultat.message);
      } catch (e) {
        // Only the preventive copy rejects: nothing was downloaded, and the user must know why.
        if (monte.current) {
          setErreur(`La sauvegarde préventive de vos données a échoué : ${texteErreur(e)}. Aucune mise à jour n'a été téléchargée.`);
        }
      }
    });

  const lancerApk = (attente: { chemin: string; empreinte: string }) =>
    uneActionALaFois(null, async () => {
      const resultat = await lancerApkVerifie(attente.chemin, attente.empreinte);
      if (!monte.current) return;
      if (resultat.ok && !resultat.permissionRequise) setApkEnAttente(null);
      setInformation(resultat.message);
    });

  const occupe = verification || installation;
  const version = texteChamp(manifeste?.latest_version);
  const taille = tailleOctets(manifeste?.size_bytes);

  return (
    <div className="zorvel-maj-ecran">
      <section className="zorvel-card zorvel-maj-carte" aria-labelledby={idTitre}>
        <h2 id={idTitre}>Mises à jour &amp; Nouveautés</h2>
        <p className="zorvel-maj-ligne">
          Version installée : <strong data-testid="maj-version-actuelle">{identiteApplication.version}</strong>
          {texteDerniereVerification(derniereVerification)}
        </p>
        <button
          type="button"
          className="zorvel-btn primaire"
          data-testid="btn-verifier-mises-a-jour"
          disabled={occupe}
          onClick={() => void verifier()}
        >
          {imageIcone('rafraichir')}
          {verification ? 'Vérification…' : 'Vérifier les mises à jour'}
        </button>
        <p className="zorvel-maj-garantie" data-testid="garantie-maj-sans-perte">
          {modeleEcranMaj().garantie}
          {PHRASE_AUCUNE_CONNEXION_AUTOMATIQUE}
        </p>
        {information !== '' && (
          <div className="zorvel-alert-info" role="status" data-testid="statut-verification-maj">
            {information}
          </div>
        )}
        {erreur !== '' && (
          <div className="zorvel-maj-erreur" role="alert" data-testid="erreur-maj">
            <span className="zorvel-error">{erreur}</span>
            <button
              type="button"
              className="zorvel-btn"
              data-testid="btn-reessayer-maj"
              disabled={occupe}
              onClick={() => void (manifeste ? installer(manifeste) : verifier())}
            >
              Réessayer
            </button>
          </div>
        )}
      </section>

      {manifeste && (
        <section className="zorvel-card zorvel-maj-disponible" data-testid="carte-maj-disponible" aria-label="Nouvelle version">
          <p>
            <strong>Nouvelle version {version} prête à installer</strong>
          </p>
          <p className="zorvel-maj-ligne">
            Empreinte vérifiée : <code>{empreinteCourte(texteChamp(manifeste.sha256_binaire))}</code>
            {texteTaille(taille)}
          </p>
          <button
            type="button"
            className="zorvel-btn primaire"
            data-testid="btn-installer-maj"
            disabled={occupe}
            onClick={() => void installer(manifeste)}
          >
            {imageIcone('exporter')}
            {installation ? 'Téléchargement sécurisé…' : `Télécharger et installer v${version}`}
          </button>
          {progression && <BlocProgression progression={progression} />}
          {apkEnAttente && (
            <button type="button" className="zorvel-btn primaire" onClick={() => void lancerApk(apkEnAttente)}>
              Lancer l&apos;installation maintenant
            </button>
          )}
        </section>
      )}

      <JournalNouveautes filtre={filtre} onFiltre={setFiltre} />
    </div>
  );
}

function BlocProgression({ progression }: { progression: ProgressionMaj }) {
  const largeur = largeurBarre(progression.pourcentage);
  return (
    <div className="zorvel-maj-progression" data-testid="barre-progression-maj">
      <div className="zorvel-maj-progression-textes">
        <span>{progression.etape}</span>
        <span>{texteProgression(progression)}</span>
      </div>
      <div
        className="zorvel-maj-progression-piste"
        role="progressbar"
        aria-label={progression.etape}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(Math.min(100, Math.max(0, progression.pourcentage)))}
      >
        <div className="zorvel-maj-progression-barre" style={{ width: `${largeur}%` }} />
      </div>
    </div>
  );
}

function JournalNouveautes({ filtre, onFiltre }: { filtre: FiltreNouveautes; onFiltre: (f: FiltreNouveautes) => void }) {
  const prefixe = useId();
  const onglets = useRef<(HTMLButtonElement | null)[]>([]);
  const modele = modeleEcranMaj();
  const versions = filtrerNouveautes(modele.versions, filtre);
  const actif = FILTRES_NOUVEAUTES.findIndex((f) => f.libelle === filtre);

  // Arrow keys, Home and End move between the tabs and select, as a tab list does.
  function clavier(e: KeyboardEvent<HTMLDivElement>) {
    const n = FILTRES_NOUVEAUTES.length;
    const cible =
      e.key === 'ArrowRight' ? (actif + 1) % n : e.key === 'ArrowLeft' ? (actif + n - 1) % n : e.key === 'Home' ? 0 : e.key === 'End' ? n - 1 : -1;
    if (cible < 0) return;
    e.preventDefault();
    onFiltre(FILTRES_NOUVEAUTES[cible].libelle);
    onglets.current[cible]?.focus();
  }

  return (
    <section className="zorvel-card zorvel-maj-carte" aria-labelledby={`${prefixe}-titre`}>
      <h2 id={`${prefixe}-titre`}>Journal des nouveautés (consultable sans Internet)</h2>
      <div className="zorvel-maj-onglets" role="tablist" aria-label="Filtrer le journal des modifications" onKeyDown={clavier}>
        {FILTRES_NOUVEAUTES.map((f, i) => (
          <button
            key={f.id}
            ref={(el) => {
              onglets.current[i] = el;
            }}
            type="button"
            role="tab"
            id={`${prefixe}-onglet-${f.id}`}
            aria-selected={f.libelle === filtre}
            aria-controls={`${prefixe}-panneau`}
            tabIndex={f.libelle === filtre ? 0 : -1}
            className={`zorvel-btn zorvel-btn-compact${f.libelle === filtre ? ' primaire' : ''}`}
            data-testid={`filtre-maj-${f.id}`}
            onClick={() => onFiltre(f.libelle)}
          >
            {f.libelle}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${prefixe}-panneau`} aria-labelledby={`${prefixe}-onglet-${FILTRES_NOUVEAUTES[actif].id}`}>
        {versions.map((v) => {
          const actuelle = v.version === modele.versions[0]?.version;
          return (
            <details key={v.version} className="zorvel-maj-version" data-testid={`bloc-version-${v.version}`} open={actuelle}>
              <summary>
                <span>
                  Version {v.version} — {v.date}
                  {actuelle ? ' (Version actuelle)' : ''}
                </span>
                <span className={`zorvel-badge ${actuelle ? 'vert' : 'gris'}`}>{libellePoints(v.changements.length)}</span>
              </summary>
              <p className="zorvel-maj-resume">{v.resume}</p>
              <ul className="zorvel-maj-changements">
                {v.changements.map((c, i) => (
                  <li key={i}>
                    <span className={CLASSE_BADGE[c.categorie]}>{c.categorie}</span> {c.texte}
                  </li>
                ))}
              </ul>
            </details>
          );
        })}
      </div>
    </section>
  );
}
