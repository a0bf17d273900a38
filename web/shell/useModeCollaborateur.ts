// A collaborator's device as the root holds it: the mode and its detection, the session's token, the
// working copy of the host's tables and the offline queue's count, the connection state the banner
// shows and the join screen's message; entering and leaving the mode, joining, reading the host's
// data, sending changes, the four-second cycle, settling conflicts and ending the session on the
// device.
import { useCallback, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import type { MutationWifi } from '../lan/file-hors-ligne';
import type { FileSession } from '../lan/file-session';
import type { PiloteCollaborateur } from '../lan/pilote-collaborateur';
import { useCycleCollaborateur } from '../lan/useCycleCollaborateur';
import type { ConflitSync } from '../store/paquet-sync';
import type { CompteUtilisateur } from '../team/roles';
import { compterFichesSnapshot, type ComptagesModules, type TablesSnapshot } from '../store/comptages';
import type { DemarrageCollaborateur } from './demarrage';
import type { DetectionSecondaire, ReponseHote } from '../lan/connexion-collaborateur';
import { estConflitDeFile } from '../lan/source-conflit';
import { memoriserCompte, memoriserJetonWifi, memoriserModeSecondaire } from '../lan/stockage-collaborateur';
import { lireCompteHote } from './compte-hote';
import { superposerStructure } from '../documents/structure';
import { estObjet } from '../valeurs';

const connexion = () => import('../lan/connexion-collaborateur');
/**
 * The queue's reading, loaded when a session opens (on a collaborator's start, beside the frame's
 * code). Code that cannot be fetched shows no queue until the next opening; the queue stays stored.
 */
const lireFileSession = (identifiant: string | null | undefined, tablesHote?: unknown): Promise<FileSession | null> =>
  import('../lan/file-session').then(
    (m) => m.lireFileSession(identifiant, tablesHote),
    () => null,
  );

/** What the collaborator's side changes in the rest of the root's state. */
interface LiensModeCollaborateur {
  /** The signed-in account (a collaborator's, or on the owner's device the owner's). */
  utilisateurCourant: CompteUtilisateur | null;
  setUtilisateurCourant(compte: CompteUtilisateur | null): void;
  setStructureCourante(structure: StructureOrganisation): void;
  setComptagesModules(comptages: ComptagesModules): void;
  /** The last-activity time := now. */
  marquerActivite(): void;
  /** `ecranCourant` := "accueil". */
  afficherAccueil(): void;
  /** The conflict dialog's waiting list. */
  setConflitsEnAttente: Dispatch<SetStateAction<ConflitSync[]>>;
  recompterFiches(): Promise<void>;
  /** The Équipe screen's message line. */
  setMessageEquipe(message: string): void;
}

export interface ModeCollaborateur {
  modeSecondaire: boolean;
  detectionSecondaire: DetectionSecondaire | null;
  jetonWifi: string;
  wifiJoignable: boolean;
  synchroWifiEnCours: boolean;
  messageRejoindre: string;
  tablesSnapshot: TablesSnapshot;
  /** The signed-in account's queued operations (the banner's pending count). */
  fileHorsLigneCourante: readonly MutationWifi[];
  initialiser(resultat: DemarrageCollaborateur): void;
  entrerModeSecondaire(): void;
  quitterModeSecondaire(): void;
  onConnecteWifi(reponse: ReponseHote): void;
  /**
   * The join screen's "Reprendre ma session": a silent reconnection with the stored record, then the
   * session as after a log-in. Answers the text to show when it could not.
   */
  reprendreSession(): Promise<string | null>;
  /** Reads the host's data into the working copy (the queue laid on top). */
  rafraichirSnapshot(jeton?: string): Promise<void>;
  /** The record screen's `onMutationExterne`: sent at once, or queued and shown when the host is out of reach. */
  soumettreMutationExterne: PiloteCollaborateur['soumettreMutationExterne'];
  /** The banner's "Synchroniser", as one beat of the cycle: the queue when it waits, else a read. */
  synchroniser(): Promise<void>;
  /** The conflict dialog's choice; rejects with the text to show when the conflict stays waiting. */
  resoudreConflit: PiloteCollaborateur['resoudreConflit'];
  /** Ends the session on the device (the queue is kept): the join screen then shows `message`. */
  deconnecterCollaborateur(message: string): Promise<void>;
}

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

export function useModeCollaborateur(liens: LiensModeCollaborateur): ModeCollaborateur {
  const [modeSecondaire, setModeSecondaire] = useState(false);
  const [detectionSecondaire, setDetection] = useState<DetectionSecondaire | null>(null);
  const [jetonWifi, setJetonWifi] = useState('');
  const [wifiJoignable, setWifiJoignable] = useState(false);
  const [synchroWifiEnCours, setSynchro] = useState(false);
  const [messageRejoindre, setMessageRejoindre] = useState('');
  const [tablesSnapshot, setTablesSnapshot] = useState<TablesSnapshot>({});
  const [fileHorsLigneCourante, setFileHorsLigneCourante] = useState<readonly MutationWifi[]>([]);

  const l = useRef(liens);
  l.current = liens;
  const jeton = useRef('');
  const changerJeton = useCallback((valeur: string) => {
    jeton.current = valeur;
    setJetonWifi(valeur);
  }, []);

  const terminerSession = useCallback(
    (message: string) => {
      memoriserJetonWifi(null);
      changerJeton('');
      l.current.setUtilisateurCourant(null);
      setTablesSnapshot({});
      setMessageRejoindre(message);
    },
    [changerJeton],
  );

  /** `tablesSnapshot` := the tables, and `comptagesModules` := their counts. */
  // Counts the tables shown, so that a queue read late never hides newer tables.
  const sessionTables = useRef(0);
  const montrerTables = useCallback((tables: TablesSnapshot) => {
    sessionTables.current++;
    setTablesSnapshot(tables);
    l.current.setComptagesModules(compterFichesSnapshot(tables));
  }, []);

  // One pilot for the root's life, fed the state the root renders: it drops an answer that comes
  // back after the session that asked for it has ended.
  const pilote = useCycleCollaborateur({
    modeSecondaire,
    jetonWifi,
    setJetonWifi: changerJeton,
    utilisateurCourant: liens.utilisateurCourant,
    setUtilisateurCourant: (c) => {
      const compte = lireCompteHote(c);
      if (!compte) return;
      l.current.setUtilisateurCourant(compte);
      memoriserCompte(c);
    },
    setStructureCourante: (s) => l.current.setStructureCourante(superposerStructure(s)),
    tablesSnapshot,
    setTablesSnapshot: montrerTables,
    setFileHorsLigneCourante,
    setWifiJoignable,
    setSynchroWifiEnCours: setSynchro,
    terminerSession,
    setConflitsEnAttente: liens.setConflitsEnAttente,
    recompterFiches: () => l.current.recompterFiches(),
    setMessageEquipe: (m) => l.current.setMessageEquipe(m),
    // A long queue going out is the session in use: it must not end as idle while nobody touches the screen.
    marquerActivite: () => l.current.marquerActivite(),
  });
  const { rafraichirSnapshot } = pilote;
  const onConnecteWifi = useCallback(
    (reponse: ReponseHote) => {
      const jetonRecu = texte(reponse.token);
      const compte = lireCompteHote(reponse.compte);
      if (jetonRecu === '' || !compte) return;
      changerJeton(jetonRecu);
      setWifiJoignable(true);
      l.current.setUtilisateurCourant(compte);
      if (estObjet(reponse.compte)) memoriserCompte(reponse.compte);
      setMessageRejoindre('');
      void lireFileSession(compte.identifiant).then((lue) => {
        // A session ended meanwhile shows nothing of it.
        if (!lue || jeton.current !== jetonRecu) return;
        setFileHorsLigneCourante(lue.file);
        const { conflits } = lue;
        if (conflits.length > 0) l.current.setConflitsEnAttente((liste) => [...liste.filter((c) => !estConflitDeFile(c)), ...conflits]);
      });
      if (estObjet(reponse.structure)) l.current.setStructureCourante(superposerStructure(reponse.structure));
      l.current.marquerActivite();
      l.current.afficherAccueil();
      void rafraichirSnapshot(jetonRecu);
    },
    [changerJeton, rafraichirSnapshot],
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
        setModeSecondaire(true);
        setDetection(r.detection);
        changerJeton(r.jeton);
        setWifiJoignable(r.wifiJoignable);
        setMessageRejoindre(r.messageRejoindre);
        // The account's changes still queued from a former visit show on the host's tables once read,
        // and those held for a choice bring their dialog back.
        if (r.wifiJoignable && r.utilisateur) memoriserCompte({ ...r.utilisateur });
        if (r.tablesSnapshot) montrerTables(r.tablesSnapshot);
        const tablesMontrees = sessionTables.current;
        void lireFileSession(r.utilisateur?.identifiant, r.tablesSnapshot).then((lue) => {
          if (!lue || jeton.current !== r.jeton) return;
          setFileHorsLigneCourante(lue.file);
          // Tables read from the host meanwhile already carry the queue: they stay.
          if (lue.tables && tablesMontrees === sessionTables.current) montrerTables(lue.tables);
          const { conflits } = lue;
          if (conflits.length > 0) l.current.setConflitsEnAttente((liste) => [...liste, ...conflits]);
        });
      },
      [changerJeton, montrerTables],
    ),
    entrerModeSecondaire: useCallback(() => {
      memoriserModeSecondaire(true);
      setModeSecondaire(true);
      setDetection({ estSecondaire: true });
      setMessageRejoindre('');
    }, []),
    quitterModeSecondaire: useCallback(() => {
      memoriserModeSecondaire(false);
      memoriserJetonWifi(null);
      changerJeton('');
      setMessageRejoindre('');
      setTablesSnapshot({});
      setModeSecondaire(false);
    }, [changerJeton]),
    onConnecteWifi,
    reprendreSession: useCallback(async () => {
      const reponse = await connexion().then(
        (m) => m.reconnecterSilencieusement(),
        (): ReponseHote => ({ ok: false }),
      );
      if (reponse.ok === true && texte(reponse.token) !== '' && lireCompteHote(reponse.compte)) {
        onConnecteWifi(reponse);
        return null;
      }
      // A refusal says why (the record is then gone, and so is the offer); anything else is the host
      // out of reach. The join screen that asks has loaded the texts already.
      if (reponse.revoque === true && texte(reponse.erreur)) return texte(reponse.erreur);
      return (await import('../lan/rejoindre-regles')).TEXTES_REJOINDRE.repriseHorsLigne;
    }, [onConnecteWifi]),
    rafraichirSnapshot,
    soumettreMutationExterne: pilote.soumettreMutationExterne,
    synchroniser: pilote.synchroniser,
    resoudreConflit: pilote.resoudreConflit,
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
