// The Équipe screen wired as the root wires it: root-like state, the owner's collaboration cycle, the
// join-request banner, and the access report handed to a stand-in for the shell's viewer. Tests reach
// the page's state through `window.equipe`.
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../web/assets/style.css';
import { structureEssai } from '../../web/documents/documentsEssai';
import { produirePdfBase64 } from '../../web/documents/pdf';
import { BanniereDemandeWifi } from '../../web/lan/BanniereDemandeWifi';
import { lireEtatServeurWifi } from '../../web/lan/commandes';
import { etatServeurWifiParDefaut, type EtatServeurWifi } from '../../web/lan/types';
import { useCycleProprietaire } from '../../web/lan/useCycleProprietaire';
import { appliquerTheme, basculerClasseTelephone } from '../../web/shell/preferences';
import * as magasin from '../../web/store';
import { EcranEquipe, type DocumentEquipe } from '../../web/team/EcranEquipe';
import { lireComptes, lireInvitations } from '../../web/team/equipe';
import type { CompteUtilisateur } from '../../web/team/roles';
import { useEtatEquipe } from '../../web/team/useEtatEquipe';

const STRUCTURE = structureEssai();

interface Equipe {
  magasin: typeof magasin;
  /** Leaves the screen or comes back to it, as the navigation does (the root keeps the state). */
  afficher(visible: boolean): void;
  /** Reads the accounts, the invitations and the host's status again, as a start-up does. */
  recharger(): Promise<void>;
  /** The access report the screen handed to the viewer, as PDF Base64. */
  pdfRapport(): Promise<string | null>;
  conflits(): unknown[];
}
declare global {
  interface Window {
    equipe: Equipe;
  }
}

appliquerTheme(new URLSearchParams(location.search).get('theme') === 'sombre' ? 'sombre' : 'clair');

function PageEquipe() {
  const etat = useEtatEquipe();
  const [etatServeurWifi, setEtatServeurWifi] = useState<EtatServeurWifi>(etatServeurWifiParDefaut);
  const [comptes, setComptes] = useState<CompteUtilisateur[]>([]);
  const [listeInvitations, setListeInvitations] = useState<unknown[]>([]);
  const [telephone, setTelephone] = useState('+242 ');
  const [conflits, setConflits] = useState<unknown[]>([]);
  const [rapport, setRapport] = useState<DocumentEquipe | null>(null);
  const [visible, setVisible] = useState(true);
  const [compact, setCompact] = useState(basculerClasseTelephone);
  const proprietaire = comptes.find((c) => c.role === 'proprietaire') ?? null;

  const cycle = useCycleProprietaire({
    etatServeurWifi,
    setEtatServeurWifi,
    modeSecondaire: false,
    structureParDefaut: STRUCTURE as unknown as Record<string, unknown>,
    structureCourante: STRUCTURE as unknown as Record<string, unknown>,
    listeInvitations,
    setListeInvitations,
    setComptesCharges: (c) => setComptes(c as unknown as CompteUtilisateur[]),
    recompterFiches: () => undefined,
    setMessageEquipe: etat.setMessageEquipe,
    utilisateurCourant: proprietaire,
  });

  useEffect(() => {
    const suivre = () => setCompact(basculerClasseTelephone());
    window.addEventListener('resize', suivre);
    return () => window.removeEventListener('resize', suivre);
  }, []);

  useEffect(() => {
    let vivant = true;
    const recharger = async () => {
      const [c, i, e] = await Promise.all([lireComptes(), lireInvitations(), lireEtatServeurWifi()]);
      if (!vivant) return;
      setComptes(c);
      setListeInvitations(i);
      setEtatServeurWifi(e);
    };
    window.equipe = {
      magasin,
      afficher: setVisible,
      recharger,
      pdfRapport: async () => null,
      conflits: () => [],
    };
    void recharger().then(() => {
      if (vivant) document.body.dataset.pret = '1';
    });
    return () => {
      vivant = false;
    };
  }, []);

  useEffect(() => {
    window.equipe.pdfRapport = async () => (rapport ? (await produirePdfBase64(rapport.construireOptions(rapport.orientation))).base64 : null);
    window.equipe.conflits = () => conflits;
  }, [rapport, conflits]);

  return (
    <div className="zorvel-shell">
      <BanniereDemandeWifi
        etatServeurWifi={etatServeurWifi}
        modeSecondaire={false}
        decisionEnCours={cycle.decisionEnCours}
        onDecider={(id, accepter, nom) => void cycle.deciderDemande(id, accepter, nom)}
      />
      <main className="zorvel-main">
        {visible && (
          <EcranEquipe
            etat={etat}
            utilisateur={proprietaire}
            structureCourante={STRUCTURE}
            structureParDefaut={STRUCTURE}
            comptesCharges={comptes}
            setComptesCharges={setComptes}
            listeInvitations={listeInvitations}
            setListeInvitations={setListeInvitations}
            telephoneInvitation={telephone}
            setTelephoneInvitation={setTelephone}
            etatServeurWifi={etatServeurWifi}
            setEtatServeurWifi={setEtatServeurWifi}
            pilote={cycle}
            telephoneCompact={compact}
            recompterFiches={() => undefined}
            onConflits={(c) => setConflits((avant) => [...avant, ...c])}
            onAfficherDocument={setRapport}
          />
        )}
      </main>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageEquipe />
  </StrictMode>,
);
