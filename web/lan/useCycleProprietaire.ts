// The owner's collaboration cycle as the root component runs it: one pilot for the root's life, fed
// the root's latest state, and the two-second timer while the host runs on a native device.
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { estShellNatif } from '../pont';
import { lireConflitsStockes, type ConflitSync, type LigneLibre } from '../store';
import { creerPiloteProprietaire, type PiloteProprietaire, type PortsProprietaire } from './pilote-proprietaire';
import type { EtatServeurWifi } from './types';

const PERIODE_CYCLE_PROPRIETAIRE_MS = 2000;

/** The root's state and setters the cycle reads and writes. */
export interface EntreesCycleProprietaire {
  etatServeurWifi: EtatServeurWifi;
  setEtatServeurWifi: Dispatch<SetStateAction<EtatServeurWifi>>;
  modeSecondaire: boolean;
  structureParDefaut: Readonly<Record<string, unknown>>;
  structureCourante: Readonly<Record<string, unknown>>;
  listeInvitations: readonly unknown[];
  setListeInvitations: (liste: unknown[]) => void;
  setComptesCharges: (comptes: LigneLibre[]) => void;
  recompterFiches: () => Promise<void> | void;
  setMessageEquipe: Dispatch<SetStateAction<string>>;
  utilisateurCourant: { identifiant?: unknown } | null | undefined;
  /** Appends to the conflict dialog's waiting list (a conflict already there is not added twice). */
  ajouterConflits: (conflits: readonly ConflitSync[]) => void;
}

export interface CycleProprietaire extends PiloteProprietaire {
  /** True while a join decision runs: the banner's buttons are disabled. */
  decisionEnCours: boolean;
}

export function useCycleProprietaire(entrees: EntreesCycleProprietaire): CycleProprietaire {
  const dernieres = useRef(entrees);
  dernieres.current = entrees;

  // The pilot reads the status between renders (a decision then its cycle): the latest value the
  // root gave, or the one the pilot itself set since.
  const etat = useRef(entrees.etatServeurWifi);
  const etatRecu = useRef(entrees.etatServeurWifi);
  if (entrees.etatServeurWifi !== etatRecu.current) {
    etatRecu.current = entrees.etatServeurWifi;
    etat.current = entrees.etatServeurWifi;
  }

  const [pilote] = useState<PiloteProprietaire>(() => {
    const ports: PortsProprietaire = {
      etatServeur: () => etat.current,
      majEtatServeur: (maj) => {
        etat.current = maj(etat.current);
        dernieres.current.setEtatServeurWifi(etat.current);
      },
      sourcesSnapshot: () => dernieres.current,
      comptesCharges: (comptes) => dernieres.current.setComptesCharges(comptes),
      invitationsChargees: (liste) => dernieres.current.setListeInvitations(liste),
      recompterFiches: () => dernieres.current.recompterFiches(),
      majMessageEquipe: (maj) => dernieres.current.setMessageEquipe(maj),
      identifiantCourant: () => {
        const id = dernieres.current.utilisateurCourant?.identifiant;
        return typeof id === 'string' ? id : null;
      },
      conflitsRecus: (conflits) => dernieres.current.ajouterConflits(conflits),
    };
    return creerPiloteProprietaire(ports);
  });

  useEffect(() => pilote.suivreModifications(), [pilote]);

  // Collaborators' changes still waiting for the owner's choice when the page last closed.
  useEffect(() => {
    let monte = true;
    lireConflitsStockes().then(
      (conflits) => {
        if (monte && conflits.length > 0) dernieres.current.ajouterConflits(conflits);
      },
      () => undefined, // An unreadable list shows nothing now; the next start reads it again.
    );
    return () => {
      monte = false;
    };
  }, []);

  const actif = entrees.etatServeurWifi.actif;
  const natif = estShellNatif();
  const { modeSecondaire, structureCourante, listeInvitations } = entrees;
  useEffect(() => {
    if (modeSecondaire || !actif || !natif) return;
    const minuterie = setInterval(() => void pilote.tirerEtAppliquerMutations(), PERIODE_CYCLE_PROPRIETAIRE_MS);
    return () => clearInterval(minuterie);
    // The settings and the invitations restart the timer too, as the owner's edits of either should
    // reach collaborators on a fresh two-second beat.
  }, [pilote, modeSecondaire, actif, natif, structureCourante, listeInvitations]);

  const [decisionEnCours, setDecisionEnCours] = useState(false);
  const deciderDemande = useCallback(
    async (demandeId: string, accepter: boolean, nom: string) => {
      setDecisionEnCours(true);
      try {
        await pilote.deciderDemande(demandeId, accepter, nom);
      } finally {
        setDecisionEnCours(false);
      }
    },
    [pilote],
  );

  // One object while the pilot and the decision flag stay the same, so that a holder may depend on it.
  return useMemo(
    () => ({
      tirerEtAppliquerMutations: pilote.tirerEtAppliquerMutations,
      cycleApresAppel: pilote.cycleApresAppel,
      deciderDemande,
      demarrerPartageWifi: pilote.demarrerPartageWifi,
      arreterPartageWifi: pilote.arreterPartageWifi,
      suivreModifications: pilote.suivreModifications,
      publierSnapshot: pilote.publierSnapshot,
      decisionEnCours,
    }),
    [pilote, deciderDemande, decisionEnCours],
  );
}
