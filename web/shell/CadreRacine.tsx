// The frame, its layers and the current screen, as one piece loaded once the user is in: none of it
// is needed to show the loading text or a gate.
import { useEffect } from 'react';
import { CadreApplication, type ProprietesCadre } from './cadre/CadreApplication';
import { CouchesRacine, type ProprietesCouchesRacine } from './CouchesRacine';
import { EcranCourant, type ContexteEcrans } from './EcranCourant';
import { MarquePremierEcran } from './MarquePremierEcran';
import { usePrechauffageCollaborateur } from './usePrechauffageCollaborateur';

interface ProprietesCadreRacine {
  cadre: Omit<ProprietesCadre, 'couches' | 'children'>;
  couches: ProprietesCouchesRacine;
  contexte: ContexteEcrans;
  /** True once the frame is on screen, false when it goes (the header's title is then there to fit). */
  onAffiche(affiche: boolean): void;
}

export default function CadreRacine({ cadre, couches, contexte, onAffiche }: ProprietesCadreRacine) {
  useEffect(() => {
    onAffiche(true);
    return () => onAffiche(false);
  }, [onAffiche]);
  // The frame shows a collaborator's device only once a session is open.
  usePrechauffageCollaborateur(cadre.collaborateur?.joignable === true);
  return (
    <CadreApplication {...cadre} couches={<CouchesRacine {...couches} />}>
      <EcranCourant contexte={contexte} />
      <MarquePremierEcran />
    </CadreApplication>
  );
}
