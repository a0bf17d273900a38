// The owner's collaboration cycle, mounted by the root on the owner's native device only (a browser
// page has no host to drive) and loaded on first use: it draws nothing and hands its actions to the
// root, which shows the join-request banner and lends them to the screens.
import { useEffect } from 'react';
import { useCycleProprietaire, type CycleProprietaire, type EntreesCycleProprietaire } from '../lan/useCycleProprietaire';

interface ProprietesCycleProprietaireRacine {
  entrees: EntreesCycleProprietaire;
  /** Called again whenever an action or the decision flag changes; with null when the cycle goes. */
  onCycle(cycle: CycleProprietaire | null): void;
}

export default function CycleProprietaireRacine({ entrees, onCycle }: ProprietesCycleProprietaireRacine) {
  const cycle = useCycleProprietaire(entrees);
  useEffect(() => onCycle(cycle), [onCycle, cycle]);
  // Its actions must not outlive it: the root falls back to the inactive cycle.
  useEffect(() => () => onCycle(null), [onCycle]);
  return null;
}
