// A collaborator's page as the root component will run it: start-up detection, then the join screen
// until the host's log-in answer arrives.
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { detecterModeSecondaire, reconnecterSilencieusement, type DetectionSecondaire, type ReponseHote } from '../../web/lan/connexion-collaborateur';
import { EcranRejoindreEquipe } from '../../web/lan/EcranRejoindreEquipe';
import { TEXTES_REJOINDRE } from '../../web/lan/rejoindre-regles';
import { lireReconnexion } from '../../web/lan/stockage-collaborateur';
import '../../web/assets/style.css';

function PageCollaborateur() {
  const [detection, setDetection] = useState<DetectionSecondaire | null>(null);
  const [connexion, setConnexion] = useState<ReponseHote | null>(null);

  useEffect(() => {
    let vivant = true;
    void detecterModeSecondaire().then((d) => vivant && setDetection(d));
    return () => {
      vivant = false;
    };
  }, []);

  if (!detection) return <p>Chargement...</p>;
  if (connexion) {
    const compte = connexion.compte as { nom_complet?: unknown };
    return <p data-testid="collaborateur-connecte">{String(compte.nom_complet)}</p>;
  }
  return (
    <EcranRejoindreEquipe
      structureNom={typeof detection.structure_nom === 'string' ? detection.structure_nom : ''}
      inviteParam={detection.inviteParam ?? ''}
      onConnecteWifi={setConnexion}
      // As the root does: a device that keeps a reconnection record takes its session back without a PIN.
      onReprendreSession={
        lireReconnexion()
          ? async () => {
              const r = await reconnecterSilencieusement();
              if (r.ok === true && r.compte) {
                setConnexion(r);
                return null;
              }
              return r.revoque === true && typeof r.erreur === 'string' ? r.erreur : TEXTES_REJOINDRE.repriseHorsLigne;
            }
          : undefined
      }
    />
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageCollaborateur />
  </StrictMode>,
);
