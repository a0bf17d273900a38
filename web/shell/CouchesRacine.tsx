// The layers the root draws above the current screen, in this order: the conflict dialog, the shell
// document viewer, the backup dialog and the unsaved-changes dialog.
import { lazy, Suspense, type ReactNode } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import { LimiteErreur } from './LimiteErreur';
import { ModaleProtectionNavigation } from './ModaleProtectionNavigation';
import { ModaleSauvegarde } from './ModaleSauvegarde';
import type { DocumentShellRacine } from './useDocumentShell';
import type { Navigation } from './useNavigation';
import type { SauvegardeChiffree } from './useSauvegardeChiffree';

const VisualiseurShell = lazy(() => import('./VisualiseurShell'));

export interface ProprietesCouchesRacine {
  /** The conflict dialog, always present (it draws nothing while no conflict waits). */
  conflits?: ReactNode;
  document: DocumentShellRacine;
  structure: StructureOrganisation;
  sauvegarde: SauvegardeChiffree;
  nav: Navigation;
}

export function CouchesRacine({ conflits, document: d, structure, sauvegarde, nav }: ProprietesCouchesRacine) {
  return (
    <>
      {conflits}
      {d.documentShell && (
        <LimiteErreur>
          <Suspense fallback={null}>
            <VisualiseurShell
              document={d.documentShell}
              numero={d.numero}
              structure={structure}
              statut={d.statutDocumentShell}
              onChangerOrientation={d.changerOrientationDocumentShell}
              onFermer={d.fermerDocumentShell}
              onStatut={d.signalerStatutDocumentShell}
            />
          </Suspense>
        </LimiteErreur>
      )}
      <ModaleSauvegarde
        modale={sauvegarde.modaleSauvegarde}
        enCours={sauvegarde.enCours}
        onChangerPhrase={sauvegarde.modifierPhraseSauvegarde}
        onSoumettre={() => void sauvegarde.traiterModaleSauvegarde()}
        onFermer={sauvegarde.fermerModaleSauvegarde}
      />
      {nav.navigationEnAttente && <ModaleProtectionNavigation onContinuer={nav.continuerSaisie} onQuitter={nav.quitterSansEnregistrer} />}
    </>
  );
}
