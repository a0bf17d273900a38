// The owner's collaboration cycle, mounted by the root on the owner's native device only (a browser
// page has no host to drive) and loaded on first use: it draws nothing and hands its actions to the
// root, which shows the join-request banner and lends them to the screens.
import { useEffect } from 'react';
import { useCycleProprietaire, type CycleProprietaire, type EntreesCycleProprietaire } from '../lan/useCycleProprietaire';

export interface ProprietesCycleProprietaireRacine {
  entrees: EntreesCycleProprietaire;
  /** Called again whenever an action or the decision flag changes. */
  onCycle(cycle: CycleProprietaire): void;
}

export default function CycleProprietaireRacine({ entrees, onCycle }: ProprietesCycleProprietaireRacine) {
  const { tirerEtAppliquerMutations, deciderDemande, arreterPartageWifi, suivreModifications, publierSnapshot, decisionEnCours } =
    useCycleProprietaire(entrees);
  useEffect(
    () => onCycle({ tirerEtAppliquerMutations, deciderDemande, arreterPartageWifi, suivreModifications, publierSnapshot, decisionEnCours }),
    [onCycle, tirerEtAppliquerMutations, deciderDemande, arreterPartageWifi, suivreModifications, publierSnapshot, decisionEnCours],
  );
  return null;
}
