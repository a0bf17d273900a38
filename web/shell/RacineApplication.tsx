// The application's root: it starts the application, holds the state several screens share, picks
// the gate or the frame at every render and hands each screen its data and callbacks. Each concern
// lives in its own hook; this component wires them together.
import { lazy, Suspense, useCallback, useRef, useState } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import { lireReconnexion, pageServieParHote } from '../lan/stockage-collaborateur';
import { etatServeurWifiParDefaut } from '../lan/etat-wifi-inactif';
import type { EtatServeurWifi } from '../lan/types';
import type { CycleProprietaire, EntreesCycleProprietaire } from '../lan/useCycleProprietaire';
import { estShellNatif } from '../pont';
import { ajouterConflitsSansDoublon } from '../store/cotes-conflit';
import type { ConflitSync } from '../store/paquet-sync';
import type { CompteUtilisateur } from '../team/roles';
import { lireSessionUid } from '../team/session';
import { useEtatEquipe } from '../team/useEtatEquipe';
import { useBienvenueMaj, useRappelMaj } from '../updates/useRappelMaj';
import { TELEPHONE_INVITATION_PAR_DEFAUT, type ResultatDemarrage } from './demarrage';
import type { ContexteEcrans } from './EcranCourant';
import { LimiteErreur } from './LimiteErreur';
import { usePremierEcranAffiche } from './MarquePremierEcran';
import { CodeCharge, PortesAcces } from './PortesAcces';
import { choisirPremierEcran } from './premier-ecran';
import { structureParDefaut, superposerStructure } from '../documents/structure';
import { useClavierVirtuel } from './useClavierVirtuel';
import { useFocusJamaisPerdu } from '../ui/useFocusJamaisPerdu';
import { useComptagesModules } from './useComptagesModules';
import { useCompteCourant } from './useCompteCourant';
import { useDemarrage } from './useDemarrage';
import { useDocumentShell } from './useDocumentShell';
import { useEtatParametres } from './useEtatParametres';
import { useModeCollaborateur } from './useModeCollaborateur';
import { useNavigation, type Navigation } from './useNavigation';
import { usePreferencesAppareil } from './usePreferencesAppareil';
import { useSauvegardeChiffree } from './useSauvegardeChiffree';
import { useSessionRacine } from './useSessionRacine';

const chargerCadre = () => import('./CadreRacine');
// A reload within an unlocked session goes straight to the frame: its code loads beside start-up.
if (lireSessionUid() !== null) void chargerCadre().catch(() => undefined);
const CadreRacine = lazy(chargerCadre);
const CycleProprietaireRacine = lazy(() => import('./CycleProprietaireRacine'));
const ModaleConflitsSync = lazy(() => import('../lan/ModaleConflitsSync').then((m) => ({ default: m.ModaleConflitsSync })));

const ignorer = () => undefined;

/** Before the cycle's code has loaded, and on devices that have no host to drive. */
const cycleInactif: CycleProprietaire = {
  tirerEtAppliquerMutations: async () => undefined,
  cycleApresAppel: async () => undefined,
  deciderDemande: async () => undefined,
  demarrerPartageWifi: async () => Promise.reject(new Error('Partage Wi-Fi indisponible sur cet appareil.')),
  arreterPartageWifi: async () => undefined,
  suivreModifications: () => ignorer,
  publierSnapshot: async () => false,
  decisionEnCours: false,
};

export function RacineApplication() {
  // ---- State shared by several screens ---------------------------------------------------------
  const compte = useCompteCourant();
  const { utilisateurCourant, droitsCourants } = compte;
  const [structureCourante, setStructureCourante] = useState<StructureOrganisation>(() => superposerStructure(null));
  const [listeInvitations, setListeInvitations] = useState<unknown[]>([]);
  const [telephoneInvitation, setTelephoneInvitation] = useState(TELEPHONE_INVITATION_PAR_DEFAUT);
  const [etatServeurWifi, setEtatServeurWifi] = useState<EtatServeurWifi>(etatServeurWifiParDefaut);
  const [messageEquipe, setMessageEquipe] = useState('');
  const etatEquipe = useEtatEquipe();
  const [modeFormationActif, setModeFormationActif] = useState(false);
  const [menuLateralReplie, setMenuLateralReplie] = useState(false);
  const [conflitsEnAttente, setConflitsEnAttente] = useState<ConflitSync[]>([]);
  const [cycleLance, setCycle] = useState<CycleProprietaire | null>(null);
  const [revisionFichesRecues, setRevisionFichesRecues] = useState(0);
  const [cadreAffiche, setCadreAffiche] = useState(false);
  const cycle = cycleLance ?? cycleInactif;
  const premierEcranAffiche = usePremierEcranAffiche();
  const ajouterConflits = useCallback(
    (conflits: readonly ConflitSync[]) => setConflitsEnAttente((attente) => ajouterConflitsSansDoublon(attente, conflits)),
    [],
  );
  const ajouterConflitFormulaire = useCallback((conflit: ConflitSync) => ajouterConflits([conflit]), [ajouterConflits]);
  // Putting the dialog off empties the list: a form's values that wait only there become its draft.
  const conflitsRef = useRef(conflitsEnAttente);
  conflitsRef.current = conflitsEnAttente;
  const reporterConflits = useCallback(() => {
    const liste = conflitsRef.current;
    if (liste.some((c) => c.depuis)) void import('../records/brouillons').then((m) => m.garderFormulairesReportes(liste), ignorer);
    setConflitsEnAttente([]);
  }, []);
  const parametres = useEtatParametres();
  const documentShell = useDocumentShell();
  const titreRef = useRef<HTMLHeadingElement>(null);
  // From the first-run assistant's submit until its end: the assistant's join button is then no
  // choice of the user's (a device with an owner's account joins a team only from the lock screen).
  const creationProprietaire = useRef(false);

  // Some hooks reach others' actions at call time through this ref, never while rendering.
  const lies = useRef<{ nav?: Navigation; marquerActivite?: () => void }>({});

  const collab = useModeCollaborateur({
    utilisateurCourant,
    setUtilisateurCourant: compte.setUtilisateurCourant,
    setStructureCourante,
    setComptagesModules: (c) => comptages.setComptagesModules(c),
    marquerActivite: () => lies.current.marquerActivite?.(),
    afficherAccueil: () => lies.current.nav?.afficherAccueil(),
    setConflitsEnAttente,
    recompterFiches: () => comptages.recompterFiches(),
    setMessageEquipe,
  });
  const { modeSecondaire } = collab;
  const comptages = useComptagesModules(modeSecondaire, collab.tablesSnapshot);
  const { recompterFiches } = comptages;

  const sauvegarde = useSauvegardeChiffree({
    structure: structureCourante,
    utilisateur: utilisateurCourant?.identifiant,
    appliquerStructure: (s) => setStructureCourante(superposerStructure(s)),
    recompterFiches,
    afficherMessage: parametres.setMessageParametres,
  });

  const nav = useNavigation({
    droits: droitsCourants,
    modeSecondaire,
    chargerEcran: (ecran) => {
      if (ecran === 'accueil') void recompterFiches().catch(ignorer);
      else if (ecran === 'parametres') parametres.chargerParametres();
      else if (ecran === 'equipe') {
        void import('../team/equipe').then(({ lireComptes }) => lireComptes()).then(compte.setComptesCharges, ignorer);
      }
    },
    couches: {
      documentShellOuvert: documentShell.documentShell !== null,
      fermerDocumentShell: documentShell.fermerDocumentShell,
      sauvegardeOuverte: sauvegarde.modaleSauvegarde !== null,
      fermerSauvegarde: sauvegarde.fermerModaleSauvegarde,
      conflitsEnAttente: conflitsEnAttente.length > 0,
      viderConflits: reporterConflits,
    },
  });

  // ---- Start-up, device preferences, timers ------------------------------------------------------
  const demarrage = useDemarrage({
    appliquer: (r: ResultatDemarrage) => {
      setStructureCourante(r.structure ?? superposerStructure(null));
      if (r.mode === 'collaborateur') {
        collab.initialiser(r);
        compte.initialiser({ utilisateur: r.utilisateur, verrouille: false, raison: '' });
        return;
      }
      compte.initialiser({ utilisateur: r.utilisateur, comptes: r.comptes, verrouille: r.verrouille, raison: r.raisonVerrouillage });
      setTelephoneInvitation(r.telephoneInvitation);
      setListeInvitations(r.invitations ?? []);
      if (r.etatServeurWifi) setEtatServeurWifi(r.etatServeurWifi);
      comptages.setComptagesModules(r.comptages);
    },
  });
  const prefs = usePreferencesAppareil({
    compteId: utilisateurCourant?.id,
    verrouille: compte.sessionVerrouillee,
    // The frame's code loads after start-up: the phone watcher runs again once its header exists.
    applicationPrete: demarrage.applicationPrete && cadreAffiche,
    ecranCourant: nav.ecranCourant,
    titreRef,
  });
  useClavierVirtuel();
  useFocusJamaisPerdu();
  const rappelMaj = useRappelMaj(!modeSecondaire);
  const bienvenueMaj = useBienvenueMaj();
  const { fermerDocumentShell } = documentShell;
  const { fermerModaleSauvegarde } = sauvegarde;
  const fermerCouches = useCallback(() => {
    fermerDocumentShell();
    fermerModaleSauvegarde();
    reporterConflits();
  }, [fermerDocumentShell, fermerModaleSauvegarde, reporterConflits]);
  const session = useSessionRacine({
    compte,
    collab,
    nav,
    themeCourant: prefs.themeCourant,
    applicationPrete: demarrage.applicationPrete,
    recompterFiches,
    setStructureCourante,
    relancerDemarrage: demarrage.relancer,
    fermerCouches,
  });
  lies.current = { nav, marquerActivite: session.marquerActivite };

  // The owner's collaboration cycle, only where a host can run; it goes on behind the lock screen
  // too, so that a collaborator's write never waits for the owner to unlock.
  const entreesCycle: EntreesCycleProprietaire = {
    etatServeurWifi,
    setEtatServeurWifi,
    modeSecondaire,
    structureParDefaut: structureParDefaut as unknown as EntreesCycleProprietaire['structureParDefaut'],
    structureCourante: structureCourante as unknown as EntreesCycleProprietaire['structureCourante'],
    listeInvitations,
    setListeInvitations,
    setComptesCharges: (c) => compte.setComptesCharges(c as unknown as CompteUtilisateur[]),
    // Called once collaborators' changes are written: the counts and the open list follow.
    recompterFiches: () => {
      setRevisionFichesRecues((n) => n + 1);
      return recompterFiches();
    },
    setMessageEquipe,
    utilisateurCourant,
    ajouterConflits,
  };
  // Its code and its first reads wait until the first screen is drawn, which does not need them.
  const cycleProprietaire = demarrage.applicationPrete && premierEcranAffiche && !modeSecondaire && estShellNatif() && (
    <Suspense fallback={null}>
      <CycleProprietaireRacine entrees={entreesCycle} onCycle={setCycle} />
    </Suspense>
  );

  // ---- The gate or the frame -----------------------------------------------------------------
  const choix = choisirPremierEcran({
    applicationPrete: demarrage.applicationPrete,
    erreurDemarrage: demarrage.erreurDemarrage !== null,
    modeSecondaire,
    aUnCompte: utilisateurCourant !== null,
    nombreComptes: compte.comptesCharges.length,
    sessionVerrouillee: compte.sessionVerrouillee,
  });

  if (choix !== 'cadre') {
    const detection = collab.detectionSecondaire;
    return (
      <>
        {cycleProprietaire}
        <PortesAcces
          choix={choix}
          erreurDemarrage={demarrage.erreurDemarrage}
          onReessayer={demarrage.relancer}
          rejoindre={{
            structureNom: typeof detection?.structure_nom === 'string' ? detection.structure_nom : '',
            inviteParam: detection?.inviteParam ?? '',
            messageInitial: collab.messageRejoindre,
            onConnecteWifi: collab.onConnecteWifi,
            // A browser page served by the owner's host cannot become an owner's device.
            onQuitterModeSecondaire: estShellNatif() || !pageServieParHote() ? session.quitterModeSecondaire : undefined,
            // A device that joined by code alone may have no PIN: after a lock it takes its session back.
            onReprendreSession: lireReconnexion() ? collab.reprendreSession : undefined,
          }}
          assistant={{
            onTerminer: async (identifiant, pin, structure) => {
              creationProprietaire.current = true;
              try {
                const { creerProprietaire } = await import('../team/proprietaire');
                await creerProprietaire(identifiant, pin, structure, { ouvrirSessionProprietaire: session.ouvrirSessionProprietaire });
              } catch (e) {
                creationProprietaire.current = false;
                throw e;
              }
            },
            onRejoindreEquipe: () => {
              if (!creationProprietaire.current && compte.comptesCharges.length === 0) session.entrerModeSecondaire();
            },
          }}
          verrouillage={{
            comptes: compte.comptesCharges,
            raisonVerrouillage: compte.raisonVerrouillageCourante,
            onRejoindreEquipe: session.entrerModeSecondaire,
            onConnecte: session.onConnecte,
          }}
        />
      </>
    );
  }

  const contexte: ContexteEcrans = {
    nav,
    droits: droitsCourants,
    modeSecondaire,
    utilisateur: utilisateurCourant,
    structure: structureCourante,
    setStructureCourante,
    comptagesModules: comptages.comptagesModules,
    recompterFiches,
    revisionFichesRecues,
    modeFormationActif,
    tablesExternes: modeSecondaire ? collab.tablesSnapshot : undefined,
    onMutationExterne: modeSecondaire ? collab.soumettreMutationExterne : undefined,
    wifiJoignable: collab.wifiJoignable,
    rappelMajVisible: rappelMaj.rappelVisible,
    ajouterConflits,
    ajouterConflitFormulaire,
    donneesModifiees: () => {
      void recompterFiches().catch(ignorer);
      // One pull-and-publish at once; the cycle itself returns unless the host runs on a native device.
      if (!modeSecondaire) void cycle.tirerEtAppliquerMutations();
    },
    tirerEtAppliquerMutations: cycle.tirerEtAppliquerMutations,
    entrainerFormulaire: (moduleId) => {
      nav.choisirModuleCourant(moduleId);
      setModeFormationActif(true);
    },
    demarrerPratique: (moduleId) => {
      setModeFormationActif(true);
      nav.ouvrirModule(moduleId);
    },
    acquitterRappelMaj: rappelMaj.acquitterRappel,
    versionBienvenue: bienvenueMaj.versionBienvenue,
    acquitterBienvenue: bienvenueMaj.acquitterBienvenue,
    ouvrirDocumentShell: documentShell.ouvrirDocumentShell,
    preferences: prefs,
    parametres,
    sauvegarde,
    equipe: {
      comptesCharges: compte.comptesCharges,
      setComptesCharges: compte.setComptesCharges,
      listeInvitations,
      setListeInvitations,
      telephoneInvitation,
      setTelephoneInvitation,
      etatServeurWifi,
      setEtatServeurWifi,
      messageEquipe,
      setMessageEquipe,
      etat: etatEquipe,
      cycle,
    },
  };

  return (
    <>
      {cycleProprietaire}
      <CodeCharge>
        <CadreRacine
          contexte={contexte}
          onAffiche={setCadreAffiche}
          couches={{
            conflits: conflitsEnAttente.length > 0 && (
              <LimiteErreur>
                <Suspense fallback={null}>
                  <ModaleConflitsSync
                    conflits={conflitsEnAttente}
                    onResoudre={collab.resoudreConflit}
                    onFermer={reporterConflits}
                  />
                </Suspense>
              </LimiteErreur>
            ),
            document: documentShell,
            structure: structureCourante,
            sauvegarde,
            nav,
          }}
          cadre={{
            nav,
            droits: droitsCourants,
            modeSecondaire,
            identifiant: utilisateurCourant?.identifiant ?? '',
            themeCourant: prefs.themeCourant,
            basculerTheme: prefs.basculerTheme,
            menuLateralReplie,
            basculerMenuLateral: () => setMenuLateralReplie((r) => !r),
            rappelMajVisible: rappelMaj.rappelVisible,
            titreRef,
            verrouiller: session.verrouiller,
            demandesWifi: {
              etatServeurWifi,
              modeSecondaire,
              decisionEnCours: cycle.decisionEnCours,
              onDecider: (id, accepter, nom) => void cycle.deciderDemande(id, accepter, nom),
            },
            collaborateur: modeSecondaire
              ? {
                  synchroEnCours: collab.synchroWifiEnCours,
                  joignable: collab.wifiJoignable,
                  nomComplet: utilisateurCourant?.nom_complet ?? '',
                  role: utilisateurCourant?.role ?? '',
                  enAttente: collab.fileHorsLigneCourante.length,
                  onSynchroniser: () => void collab.synchroniser(),
                  onDeconnexion: session.verrouiller,
                }
              : null,
            modeFormationActif,
            quitterModeFormation: () => setModeFormationActif(false),
          }}
        />
      </CodeCharge>
    </>
  );
}
