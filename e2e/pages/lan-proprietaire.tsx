// The owner's side of collaboration as the root component will wire it: root-like state, the cycle
// hook, the join-request banner and the Équipe message line. Tests drive it through `window.lan`.
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import * as magasin from '../../web/store';
import { BanniereDemandeWifi } from '../../web/lan/BanniereDemandeWifi';
import { lireEtatServeurWifi } from '../../web/lan/commandes';
import { etatServeurWifiParDefaut, type EtatServeurWifi } from '../../web/lan/types';
import { useCycleProprietaire } from '../../web/lan/useCycleProprietaire';
import '../../web/assets/style.css';

const STRUCTURE_PAR_DEFAUT = { nomOrganisme: 'Mon Entreprise', devise: 'XAF' };
const PROPRIETAIRE = { id: 'proprio', identifiant: 'patron', role: 'proprietaire' };

interface Lan {
  magasin: typeof magasin;
  demarrer(): Promise<EtatServeurWifi>;
  arreter(): Promise<void>;
  /** One collaboration cycle on demand (the timer's own cycles go on unless suspended). */
  cycle(): Promise<void>;
  /** A push asked for outside the cycle, as a new invitation asks for one. */
  publier(): Promise<boolean>;
  /** Stops or resumes the two-second timer, for measurements that must own every cycle. */
  suspendre(suspendu: boolean): void;
  etat(): EtatServeurWifi;
  recomptes(): number;
  /** Names of the native commands called, in order. */
  commandes: string[];
}
declare global {
  interface Window {
    lan: Lan;
  }
}

// Every command goes through fetch to the harness: record its name, read from the body's start (the
// body of a push is megabytes, which parsing again would add to what the measurements time).
const commandes: string[] = [];
const fetchOrigine = window.fetch.bind(window);
window.fetch = (entree, init) => {
  if (typeof init?.body === 'string' && String(entree).endsWith('/invoke')) {
    commandes.push(/^\{"name":"([^"]*)"/.exec(init.body)?.[1] ?? '');
  }
  return fetchOrigine(entree, init);
};

function PageProprietaire() {
  const [etatServeurWifi, setEtatServeurWifi] = useState<EtatServeurWifi>(etatServeurWifiParDefaut);
  const [listeInvitations, setListeInvitations] = useState<unknown[]>([]);
  const [, setComptesCharges] = useState<unknown[]>([]);
  const [messageEquipe, setMessageEquipe] = useState('');
  const [recomptes, setRecomptes] = useState(0);
  const [suspendu, setSuspendu] = useState(false);
  const cycle = useCycleProprietaire({
    etatServeurWifi,
    setEtatServeurWifi,
    // The timer runs only outside collaborator mode: a suspended page poses as one.
    modeSecondaire: suspendu,
    structureParDefaut: STRUCTURE_PAR_DEFAUT,
    structureCourante: STRUCTURE_PAR_DEFAUT,
    listeInvitations,
    setListeInvitations,
    setComptesCharges,
    recompterFiches: () => setRecomptes((n) => n + 1),
    setMessageEquipe,
    utilisateurCourant: PROPRIETAIRE,
    ajouterConflits: () => undefined,
  });

  useEffect(() => {
    let vivant = true;
    void lireEtatServeurWifi().then((e) => vivant && setEtatServeurWifi(e));
    return () => {
      vivant = false;
    };
  }, []);

  useEffect(() => {
    window.lan = {
      magasin,
      commandes,
      demarrer: async () => {
        const etat = await cycle.demarrerPartageWifi();
        setEtatServeurWifi(etat);
        return etat;
      },
      arreter: cycle.arreterPartageWifi,
      cycle: cycle.tirerEtAppliquerMutations,
      publier: cycle.publierSnapshot,
      suspendre: setSuspendu,
      etat: () => etatServeurWifi,
      recomptes: () => recomptes,
    };
    document.body.dataset.pret = '1';
  }, [cycle, etatServeurWifi, recomptes]);

  return (
    <div className="zorvel-shell">
      <BanniereDemandeWifi
        etatServeurWifi={etatServeurWifi}
        modeSecondaire={false}
        decisionEnCours={cycle.decisionEnCours}
        onDecider={(id, accepter, nom) => void cycle.deciderDemande(id, accepter, nom)}
      />
      {messageEquipe && (
        <p className="zorvel-alert-info" data-testid="message-equipe">
          {messageEquipe}
        </p>
      )}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageProprietaire />
  </StrictMode>,
);
