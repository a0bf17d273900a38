// A collaborator's device as the root holds it: the mode and its detection, the session's token, the
// host's tables, the connection state the banner shows and the join screen's message; entering and
// leaving the mode, joining, reading the host's data and ending the session on the device.
import { useCallback, useRef, useState } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import type { CompteUtilisateur } from '../team/roles';
import { compterFichesSnapshot, tablesModulesDuSnapshot, type ComptagesModules, type TablesSnapshot } from './comptages';
import type { DemarrageCollaborateur } from './demarrage';
import type { DetectionSecondaire, ReponseHote } from '../lan/connexion-collaborateur';
import { lireJetonWifi, memoriserJetonWifi, memoriserModeSecondaire } from '../lan/stockage-collaborateur';
import { lireCompteHote } from './compte-hote';
import { superposerStructure } from './parametres/structure';

const connexion = () => import('../lan/connexion-collaborateur');

export const MESSAGE_REVOCATION_SNAPSHOT = 'Votre session a été révoquée par le patron.';

/** What the collaborator's side changes in the rest of the root's state. */
export interface LiensModeCollaborateur {
  setUtilisateurCourant(compte: CompteUtilisateur | null): void;
  setStructureCourante(structure: StructureOrganisation): void;
  setComptagesModules(comptages: ComptagesModules): void;
  /** The last-activity time := now. */
  marquerActivite(): void;
  /** `ecranCourant` := "accueil". */
  afficherAccueil(): void;
}

export interface ModeCollaborateur {
  modeSecondaire: boolean;
  detectionSecondaire: DetectionSecondaire | null;
  jetonWifi: string;
  wifiJoignable: boolean;
  synchroWifiEnCours: boolean;
  messageRejoindre: string;
  tablesSnapshot: TablesSnapshot;
  fileHorsLigneCourante: readonly unknown[];
  initialiser(resultat: DemarrageCollaborateur): void;
  entrerModeSecondaire(): void;
  quitterModeSecondaire(): void;
  onConnecteWifi(reponse: ReponseHote): void;
  /** Reads the host's data into the working copy. */
  rafraichirSnapshot(jeton?: string): Promise<void>;
  /** Ends the session on the device (the queue is kept): the join screen then shows `message`. */
  deconnecterCollaborateur(message: string): Promise<void>;
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

export function useModeCollaborateur(liens: LiensModeCollaborateur): ModeCollaborateur {
  const [modeSecondaire, setModeSecondaire] = useState(false);
  const [detectionSecondaire, setDetection] = useState<DetectionSecondaire | null>(null);
  const [jetonWifi, setJetonWifi] = useState('');
  const [wifiJoignable, setWifiJoignable] = useState(false);
  const [synchroWifiEnCours, setSynchro] = useState(false);
  const [messageRejoindre, setMessageRejoindre] = useState('');
  const [tablesSnapshot, setTablesSnapshot] = useState<TablesSnapshot>({});
  const [fileHorsLigneCourante] = useState<readonly unknown[]>([]);

  const l = useRef(liens);
  l.current = liens;
  const jeton = useRef('');
  // Raised whenever a session starts or ends: an answer to a read begun before is dropped.
  const session = useRef(0);
  const changerJeton = useCallback((valeur: string) => {
    jeton.current = valeur;
    setJetonWifi(valeur);
  }, []);

  const terminerSession = useCallback(
    (message: string) => {
      session.current++;
      memoriserJetonWifi(null);
      changerJeton('');
      l.current.setUtilisateurCourant(null);
      setTablesSnapshot({});
      setMessageRejoindre(message);
    },
    [changerJeton],
  );

  const rafraichirSnapshot = useCallback(
    async (jetonDemande?: string) => {
      const utilise = jetonDemande ?? jeton.current;
      if (utilise === '') return;
      const numero = session.current;
      setSynchro(true);
      try {
        const reponse = await (await connexion()).lireSnapshotMaitre(utilise);
        if (numero !== session.current) return;
        const stocke = lireJetonWifi();
        if (stocke !== '' && stocke !== utilise) changerJeton(stocke);
        if (reponse.revoque === true) {
          terminerSession(texte(reponse.erreur) || MESSAGE_REVOCATION_SNAPSHOT);
          return;
        }
        if (reponse.ok !== true) {
          setWifiJoignable(false);
          return;
        }
        setWifiJoignable(true);
        if (estObjet(reponse.structure)) l.current.setStructureCourante(superposerStructure(reponse.structure));
        const compte = lireCompteHote(reponse.compte);
        if (compte) l.current.setUtilisateurCourant(compte);
        if (estObjet(reponse.tables)) {
          const tables = tablesModulesDuSnapshot(reponse.tables);
          setTablesSnapshot(tables);
          l.current.setComptagesModules(compterFichesSnapshot(tables));
        }
      } finally {
        setSynchro(false);
      }
    },
    [changerJeton, terminerSession],
  );

  return {
    modeSecondaire,
    detectionSecondaire,
    jetonWifi,
    wifiJoignable,
    synchroWifiEnCours,
    messageRejoindre,
    tablesSnapshot,
    fileHorsLigneCourante,
    initialiser: useCallback(
      (r: DemarrageCollaborateur) => {
        session.current++;
        setModeSecondaire(true);
        setDetection(r.detection);
        changerJeton(r.jeton);
        setWifiJoignable(r.wifiJoignable);
        setMessageRejoindre(r.messageRejoindre);
        if (r.tablesSnapshot) setTablesSnapshot(r.tablesSnapshot);
      },
      [changerJeton],
    ),
    entrerModeSecondaire: useCallback(() => {
      memoriserModeSecondaire(true);
      setModeSecondaire(true);
      setDetection({ estSecondaire: true });
      setMessageRejoindre('');
    }, []),
    quitterModeSecondaire: useCallback(() => {
      session.current++;
      memoriserModeSecondaire(false);
      memoriserJetonWifi(null);
      changerJeton('');
      setMessageRejoindre('');
      setTablesSnapshot({});
      setModeSecondaire(false);
    }, [changerJeton]),
    onConnecteWifi: useCallback(
      (reponse: ReponseHote) => {
        const jetonRecu = texte(reponse.token);
        const compte = lireCompteHote(reponse.compte);
        if (jetonRecu === '' || !compte) return;
        session.current++;
        changerJeton(jetonRecu);
        setWifiJoignable(true);
        l.current.setUtilisateurCourant(compte);
        setMessageRejoindre('');
        if (estObjet(reponse.structure)) l.current.setStructureCourante(superposerStructure(reponse.structure));
        l.current.marquerActivite();
        l.current.afficherAccueil();
        void rafraichirSnapshot(jetonRecu);
      },
      [changerJeton, rafraichirSnapshot],
    ),
    rafraichirSnapshot,
    deconnecterCollaborateur: useCallback(
      async (message: string) => {
        const courant = jeton.current;
        terminerSession(message);
        if (courant !== '') await (await connexion()).deconnecterWifi(courant);
      },
      [terminerSession],
    ),
  };
}
