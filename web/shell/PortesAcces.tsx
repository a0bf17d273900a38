// What shows before the frame: the loading text, a start-up that could not read the device's data,
// and the three gates (join, first run, lock) under the gate header.
import { lazy, Suspense, useEffect, useRef, type ReactNode } from 'react';
import { identiteApplication } from '../identite';
import type { ProprietesEcranRejoindreEquipe } from '../lan/EcranRejoindreEquipe';
import type { ProprietesAssistantPremierDemarrage } from '../team/AssistantPremierDemarrage';
import type { ProprietesEcranVerrouillage } from '../team/EcranVerrouillage';
import { lireSessionUid } from '../team/session';
import { EnteteGarde } from './cadre/EnteteGarde';
import { LimiteErreur } from './LimiteErreur';
import { MarquePremierEcran } from './MarquePremierEcran';
import type { PremierEcran } from './premier-ecran';
import { titreDocumentPorte, type Porte as NomPorte } from './titre-porte';

// Without a session start-up ends on a gate, on an owner's device the lock screen, or the first-run
// assistant on a device never set up (which start-up's reads tell): both are small, and their code
// loads beside those reads instead of after them, so the first paint does not wait for it.
const chargerVerrouillage = () => import('../team/EcranVerrouillage');
const chargerAssistant = () => import('../team/AssistantPremierDemarrage');
if (lireSessionUid() === null) {
  void chargerVerrouillage().catch(() => undefined);
  void chargerAssistant().catch(() => undefined);
}
const EcranVerrouillage = lazy(() => chargerVerrouillage().then((m) => ({ default: m.EcranVerrouillage })));
// Only a collaborator's device without a session shows it.
const EcranRejoindreEquipe = lazy(() => import('../lan/EcranRejoindreEquipe').then((m) => ({ default: m.EcranRejoindreEquipe })));
const AssistantPremierDemarrage = lazy(() => chargerAssistant().then((m) => ({ default: m.AssistantPremierDemarrage })));

interface ProprietesPortesAcces {
  choix: Exclude<PremierEcran, 'cadre'>;
  erreurDemarrage: string | null;
  onReessayer(): void;
  rejoindre: ProprietesEcranRejoindreEquipe;
  assistant: ProprietesAssistantPremierDemarrage;
  verrouillage: ProprietesEcranVerrouillage;
}

/** A gate under its header, in the page's main region, the window named after it. */
function Porte({ nom, children }: { nom: NomPorte; children: ReactNode }) {
  useEffect(() => {
    document.title = titreDocumentPorte(nom);
  }, [nom]);
  return (
    <div className="zorvel-porte" data-testid={`porte-${nom}`}>
      <EnteteGarde />
      <main>
        <CodeCharge>
          {children}
          <MarquePremierEcran />
        </CodeCharge>
      </main>
    </div>
  );
}

/**
 * A part of the application whose code loads on first use: the loading text while it comes. Code
 * that cannot be fetched (a collaborator's Wi-Fi that drops meanwhile) is said where the part would
 * show, with a reload, never as a blank page.
 */
export function CodeCharge({ children }: { children: ReactNode }) {
  return (
    <LimiteErreur>
      <Suspense fallback={<Chargement />}>{children}</Suspense>
    </LimiteErreur>
  );
}

/** Start-up's text, also shown while the frame's code loads. */
function Chargement() {
  return (
    <div className="zorvel-demarrage" data-testid="chargement-application" role="status">
      <img className="zorvel-demarrage-logo" src="./favicon.svg" alt="" width={64} height={64} />
      <span className="zorvel-demarrage-signe" aria-hidden="true" />
      <p className="zorvel-demarrage-texte">Chargement de {identiteApplication.nom}...</p>
    </div>
  );
}

function ErreurDemarrage({ erreur, onReessayer }: { erreur: string; onReessayer(): void }) {
  const bouton = useRef<HTMLButtonElement>(null);
  useEffect(() => bouton.current?.focus(), []);
  return (
    <div style={{ padding: 24 }} data-testid="erreur-demarrage">
      <p className="zorvel-error" role="alert">
        {erreur}
      </p>
      <button ref={bouton} type="button" className="zorvel-btn primaire" data-testid="btn-reessayer-demarrage" onClick={onReessayer}>
        Réessayer
      </button>
    </div>
  );
}

export function PortesAcces(p: ProprietesPortesAcces) {
  switch (p.choix) {
    case 'erreur':
      return <ErreurDemarrage erreur={p.erreurDemarrage ?? ''} onReessayer={p.onReessayer} />;
    case 'chargement':
      return <Chargement />;
    case 'rejoindre':
      return (
        <Porte nom="rejoindre">
          <EcranRejoindreEquipe {...p.rejoindre} />
        </Porte>
      );
    case 'assistant':
      return (
        <Porte nom="assistant">
          <AssistantPremierDemarrage {...p.assistant} />
        </Porte>
      );
    case 'verrouillage':
      return (
        <Porte nom="verrouillage">
          <EcranVerrouillage {...p.verrouillage} />
        </Porte>
      );
  }
}
