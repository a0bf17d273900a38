// A collaborator's device as the root component runs it: one pilot for the root's life, fed the
// root's latest state, and the four-second cycle while a session is open. An owner's device never
// runs the pilot: its code loads as soon as the device is in collaborator mode (while the host that
// served the page is still in reach), or at the first call.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { estConflitDeFile } from './source-conflit';
import { lireReconnexion } from './stockage-collaborateur';
import type { ConflitSync } from '../store/paquet-sync';
import type { TablesTravail } from './copie-travail';
import type { MutationWifi } from './file-hors-ligne';
import type { PiloteCollaborateur, PortsCollaborateur } from './pilote-collaborateur';

/**
 * The change is not sent: the page could not fetch the code that sends it (the Wi-Fi dropped before
 * it loaded). Reloading would lose the page while the host is out of reach: the user tries again.
 */
const MESSAGE_CODE_INDISPONIBLE =
  "Modification non envoyée : la page n'a pas pu charger la synchronisation. Vérifiez le Wi-Fi puis enregistrez à nouveau.";

export const PERIODE_CYCLE_COLLABORATEUR_MS = 4000;

/** The root's state and setters the pilot reads and writes. */
export interface EntreesCycleCollaborateur {
  modeSecondaire: boolean;
  jetonWifi: string;
  setJetonWifi(jeton: string): void;
  utilisateurCourant: { identifiant?: unknown } | null | undefined;
  /** `utilisateurCourant` := the account the host sent. */
  setUtilisateurCourant(compte: Record<string, unknown>): void;
  /** `structureCourante` := the defaults overlaid by the host's settings. */
  setStructureCourante(structureHote: Record<string, unknown>): void;
  tablesSnapshot: TablesTravail;
  /** `tablesSnapshot` := the tables, and `comptagesModules` := their counts. */
  setTablesSnapshot(tables: TablesTravail): void;
  setFileHorsLigneCourante(file: readonly MutationWifi[]): void;
  setWifiJoignable(joignable: boolean): void;
  setSynchroWifiEnCours(enCours: boolean): void;
  /** Ends the session on the device with the join screen's message (the queue is kept). */
  terminerSession(message: string): void;
  setConflitsEnAttente: Dispatch<SetStateAction<ConflitSync[]>>;
  recompterFiches(): Promise<void> | void;
  setMessageEquipe(message: string): void;
  /** The host took one of the device's changes: the idle clock starts again. */
  marquerActivite(): void;
}

const identifiantDe = (compte: { identifiant?: unknown } | null | undefined): string | null =>
  typeof compte?.identifiant === 'string' && compte.identifiant !== '' ? compte.identifiant : null;

export function useCycleCollaborateur(entrees: EntreesCycleCollaborateur): PiloteCollaborateur {
  const dernieres = useRef(entrees);
  dernieres.current = entrees;

  // What the pilot reads between renders: the latest value a render gave, or the one the pilot set
  // since. A token that changes otherwise than by the pilot's own renewal starts another session.
  const vu = useRef({ jeton: entrees.jetonWifi, session: 0, identifiant: identifiantDe(entrees.utilisateurCourant), tables: entrees.tablesSnapshot });
  const recu = useRef({ jeton: entrees.jetonWifi, compte: entrees.utilisateurCourant, tables: entrees.tablesSnapshot });
  if (entrees.jetonWifi !== recu.current.jeton) {
    recu.current.jeton = entrees.jetonWifi;
    if (entrees.jetonWifi !== vu.current.jeton) {
      vu.current.jeton = entrees.jetonWifi;
      vu.current.session++;
    }
  }
  if (entrees.utilisateurCourant !== recu.current.compte) {
    recu.current.compte = entrees.utilisateurCourant;
    vu.current.identifiant = identifiantDe(entrees.utilisateurCourant);
  }
  if (entrees.tablesSnapshot !== recu.current.tables) {
    recu.current.tables = entrees.tablesSnapshot;
    vu.current.tables = entrees.tablesSnapshot;
  }

  const [{ pilote, charger }] = useState(() => {
    const d = () => dernieres.current;
    const ports: PortsCollaborateur = {
      modeSecondaire: () => d().modeSecondaire,
      jeton: () => vu.current.jeton,
      changerJeton: (jeton) => {
        vu.current.jeton = jeton;
        d().setJetonWifi(jeton);
      },
      session: () => vu.current.session,
      identifiantCourant: () => vu.current.identifiant,
      terminerSession: (message) => {
        vu.current.jeton = '';
        vu.current.session++;
        vu.current.identifiant = null;
        vu.current.tables = {};
        d().terminerSession(message);
      },
      setWifiJoignable: (v) => d().setWifiJoignable(v),
      setSynchroWifiEnCours: (v) => d().setSynchroWifiEnCours(v),
      tablesSnapshot: () => vu.current.tables,
      majTablesSnapshot: (tables) => {
        vu.current.tables = tables;
        d().setTablesSnapshot(tables);
      },
      setFileHorsLigneCourante: (file) => d().setFileHorsLigneCourante(file),
      appliquerStructure: (structure) => d().setStructureCourante(structure),
      appliquerCompte: (compte) => {
        vu.current.identifiant = identifiantDe(compte);
        d().setUtilisateurCourant(compte);
      },
      montrerConflitsFile: (conflits) =>
        d().setConflitsEnAttente((liste) => {
          // The queue's conflicts take the place of those shown before; the others stay first.
          const autres = liste.filter((c) => !estConflitDeFile(c));
          return [...autres, ...conflits];
        }),
      retirerConflit: (conflit) => d().setConflitsEnAttente((liste) => liste.filter((c) => c !== conflit)),
      remplacerConflit: (ancien, nouveau) =>
        d().setConflitsEnAttente((liste) => liste.map((c) => (c === ancien ? nouveau : c))),
      recompterFiches: () => d().recompterFiches(),
      setMessageEquipe: (message) => d().setMessageEquipe(message),
      marquerActivite: () => d().marquerActivite(),
    };
    let reel: PiloteCollaborateur | null = null;
    let chargement: Promise<PiloteCollaborateur> | null = null;
    const charger = (): Promise<PiloteCollaborateur> =>
      (chargement ??= import('./pilote-collaborateur').then(
        (m) => (reel = m.creerPiloteCollaborateur(ports)),
        (e: unknown) => {
          // Code that could not be fetched is fetched again at the next call.
          chargement = null;
          throw e;
        },
      ));
    /** Once loaded, a call reaches the pilot at once, as if it had always been there. */
    const appeler = <R>(f: (p: PiloteCollaborateur) => Promise<R>): Promise<R> => (reel ? f(reel) : charger().then(f));
    /**
     * A read or a replay asked while the code loads belongs to the session it was asked in: when that
     * session ended meanwhile it is dropped, and code that cannot be fetched reads nothing (the next
     * beat tries again). The pilot's reads never reject; neither do these.
     */
    const lire = (f: (p: PiloteCollaborateur) => Promise<void>): Promise<void> => {
      if (reel) return f(reel);
      const session = vu.current.session;
      return charger().then(
        (p) => (vu.current.session === session ? f(p) : undefined),
        () => undefined,
      );
    };
    const pilote: PiloteCollaborateur = {
      soumettreMutationExterne: (changement) =>
        appeler((p) => p.soumettreMutationExterne(changement)).catch(() => ({ ok: false, message: MESSAGE_CODE_INDISPONIBLE })),
      // A token handed in that the pilot does not hold yet is a session the root just opened (a
      // log-in): the pilot takes it now, before the render that brings it, so that the read's
      // answer belongs to that session.
      rafraichirSnapshot: (jeton) => {
        if (jeton !== undefined && jeton !== '' && jeton !== vu.current.jeton) {
          vu.current.jeton = jeton;
          vu.current.session++;
        }
        return lire((p) => p.rafraichirSnapshot(jeton));
      },
      viderFileHorsLigne: () => lire((p) => p.viderFileHorsLigne()),
      synchroniser: () => lire((p) => p.synchroniser()),
      resoudreConflit: (conflit, choix) => appeler((p) => p.resoudreConflit(conflit, choix)),
    };
    return { pilote, charger };
  });

  const { modeSecondaire, jetonWifi } = entrees;
  const identifiant = identifiantDe(entrees.utilisateurCourant);
  useEffect(() => {
    if (modeSecondaire) void charger().catch(() => undefined);
  }, [charger, modeSecondaire]);
  useEffect(() => {
    // A session kept without a token (started while the host was away) beats too: each beat tries
    // to reconnect, then sends what waits.
    if (!modeSecondaire || identifiant === null || (jetonWifi === '' && !lireReconnexion())) return;
    const minuterie = setInterval(() => void pilote.synchroniser(), PERIODE_CYCLE_COLLABORATEUR_MS);
    return () => clearInterval(minuterie);
  }, [pilote, modeSecondaire, jetonWifi, identifiant]);

  return pilote;
}
