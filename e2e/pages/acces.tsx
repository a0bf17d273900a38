// Plays the root component's part around the owner's gate screens, as it wires them: start-up
// (accounts, the session key), the first-run assistant, the lock screen, a stand-in frame with
// the lock button, and the automatic-locking hook. The store is exposed to the test.
import { StrictMode, useCallback, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import * as magasin from '../../web/store';
import { AssistantPremierDemarrage } from '../../web/team/AssistantPremierDemarrage';
import { EcranVerrouillage } from '../../web/team/EcranVerrouillage';
import { creerProprietaire } from '../../web/team/proprietaire';
import { hacherPbkdf2 } from '../../web/team/hachage-pin';
import type { CompteUtilisateur } from '../../web/team/roles';
import {
  expirerSession,
  lireSessionUid,
  memoriserSessionUid,
  RAISON_DEMARRAGE,
  verrouillerSession,
  type CauseExpiration,
  type ContexteSession,
} from '../../web/team/session';
import type { StructureOrganisation } from '../../web/documents/modele';
import { useVerrouillageAutomatique } from '../../web/team/useVerrouillageAutomatique';
import '../../web/assets/style.css';

declare global {
  interface Window {
    essai: { magasin: typeof magasin; hacherPbkdf2: typeof hacherPbkdf2; rejoindre: number };
  }
}
window.essai = { magasin, hacherPbkdf2, rejoindre: 0 };

function Racine() {
  const [pret, setPret] = useState(false);
  const [comptes, setComptes] = useState<CompteUtilisateur[]>([]);
  const [utilisateur, setUtilisateur] = useState<CompteUtilisateur | null>(null);
  const [verrouille, setVerrouille] = useState(false);
  const [raison, setRaison] = useState('');
  const [structure, setStructure] = useState<StructureOrganisation | null>(null);
  const [ecran, setEcran] = useState('accueil');

  useEffect(() => {
    let actuel = true;
    void (async () => {
      const lus = (await magasin.baseLocale.comptes.toArray()) as unknown as CompteUtilisateur[];
      if (!actuel) return;
      setComptes(lus);
      if (lus.length > 0) {
        const uid = lireSessionUid();
        const ouvert = lus.find((c) => c.id === uid && c.actif === true);
        setUtilisateur(ouvert ?? lus[0]);
        if (!ouvert) {
          setVerrouille(true);
          setRaison(RAISON_DEMARRAGE);
        }
      }
      setPret(true);
    })();
    return () => {
      actuel = false;
    };
  }, []);

  const contexte: ContexteSession = {
    modeCollaborateur: false,
    memoriserTheme: () => undefined,
    verrouiller: (r) => {
      setRaison(r);
      setVerrouille(true);
    },
    fermerMenus: () => undefined,
    deconnecterCollaborateur: () => undefined,
  };
  const onExpiration = useCallback((cause: CauseExpiration) => {
    void expirerSession(cause, {
      modeCollaborateur: false,
      verrouiller: (r) => {
        setRaison(r);
        setVerrouille(true);
      },
      deconnecterCollaborateur: () => undefined,
    });
  }, []);
  const { marquerActivite } = useVerrouillageAutomatique({
    actif: utilisateur !== null && !verrouille,
    modeCollaborateur: false,
    utilisateurId: utilisateur?.id ?? null,
    jeton: null,
    onExpiration,
  });

  if (!pret) return <p style={{ padding: 24 }}>Chargement de ZORVEL Farnolt Pro...</p>;
  if (comptes.length === 0) {
    return (
      <AssistantPremierDemarrage
        onTerminer={(identifiant, pin, s) =>
          creerProprietaire(identifiant, pin, s, {
            ouvrirSessionProprietaire: (compte, st) => {
              setUtilisateur(compte);
              setComptes([compte]);
              setVerrouille(false);
              setRaison('');
              setStructure(st);
              setEcran('accueil');
            },
          })
        }
        onRejoindreEquipe={() => window.essai.rejoindre++}
      />
    );
  }
  if (verrouille) {
    return (
      <EcranVerrouillage
        comptes={comptes}
        raisonVerrouillage={raison}
        onRejoindreEquipe={() => window.essai.rejoindre++}
        onConnecte={(compte) => {
          memoriserSessionUid(compte.id);
          marquerActivite();
          setUtilisateur(compte);
          setVerrouille(false);
          setRaison('');
          setEcran('accueil');
        }}
      />
    );
  }
  return (
    <main data-testid="cadre" data-ecran={ecran} style={{ padding: 24 }}>
      <p>
        {utilisateur?.identifiant} — {structure?.nomOrganisme ?? ''}
      </p>
      <button type="button" data-testid="bouton-verrouiller" onClick={() => void verrouillerSession(contexte)}>
        Verrouiller la session
      </button>
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Racine />
  </StrictMode>,
);
