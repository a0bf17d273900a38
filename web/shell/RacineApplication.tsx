// The application's root: it starts the application, holds the state several screens share, picks
// the gate or the frame at every render and hands each screen its data and callbacks. Each concern
// lives in its own hook; this component wires them together.
import { lazy, Suspense, useCallback, useRef, useState } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import { estShellNatif } from '../pont';
import { baseLocale } from '../store/base';
import type { ConflitSync } from '../store/paquet-sync';
import type { CompteUtilisateur } from '../team/roles';
import {
  expirerSession,
  lireSessionUid,
  memoriserSessionUid,
  oublierSessionUid,
  verrouillerSession,
  type CauseExpiration,
} from '../team/session';
import { useVerrouillageAutomatique } from '../team/useVerrouillageAutomatique';
import { TELEPHONE_INVITATION_PAR_DEFAUT, type ResultatDemarrage } from './demarrage';
import type { ContexteEcrans } from './EcranCourant';
import { pageServieParHote } from '../lan/stockage-collaborateur';
import type { CycleProprietaire, EntreesCycleProprietaire } from '../lan/useCycleProprietaire';
import { etatServeurWifiParDefaut, type EtatServeurWifi } from '../lan/types';
import { Chargement, PortesAcces } from './PortesAcces';
import { appliquerTheme } from './preferences';
import { choisirPremierEcran } from './premier-ecran';
import { structureParDefaut, structureSurDefauts } from './structure';
import { useClavierVirtuel } from './useClavierVirtuel';
import { useComptagesModules } from './useComptagesModules';
import { useCompteCourant } from './useCompteCourant';
import { useDemarrage } from './useDemarrage';
import { useDocumentShell } from './useDocumentShell';
import { useEtatParametres } from './useEtatParametres';
import { useModeCollaborateur } from './useModeCollaborateur';
import { useNavigation, type Navigation } from './useNavigation';
import { usePreferencesAppareil } from './usePreferencesAppareil';
import { useSauvegardeChiffree } from './useSauvegardeChiffree';
import { useBienvenueMaj, useRappelMaj } from '../updates/useRappelMaj';

const chargerCadre = () => import('./CadreRacine');
// A reload within an unlocked session goes straight to the frame: its code loads beside start-up.
if (lireSessionUid() !== null) void chargerCadre().catch(() => undefined);
const CadreRacine = lazy(chargerCadre);
const CycleProprietaireRacine = lazy(() => import('./CycleProprietaireRacine'));

const ignorer = () => undefined;

/** Before the cycle's code has loaded, and on devices that have no host to drive. */
const cycleInactif: CycleProprietaire = {
  tirerEtAppliquerMutations: async () => undefined,
  deciderDemande: async () => undefined,
  arreterPartageWifi: async () => undefined,
  suivreModifications: () => ignorer,
  publierSnapshot: async () => false,
  decisionEnCours: false,
};

export function RacineApplication() {
  const compte = useCompteCourant();
  const { utilisateurCourant, droitsCourants } = compte;
  const [structureCourante, setStructureCourante] = useState<StructureOrganisation>(() => structureSurDefauts(null));
  const [listeInvitations, setListeInvitations] = useState<unknown[]>([]);
  const [telephoneInvitation, setTelephoneInvitation] = useState(TELEPHONE_INVITATION_PAR_DEFAUT);
  const [etatServeurWifi, setEtatServeurWifi] = useState<EtatServeurWifi>(etatServeurWifiParDefaut);
  const [modeFormationActif, setModeFormationActif] = useState(false);
  const [menuLateralReplie, setMenuLateralReplie] = useState(false);
  const [conflitsEnAttente, setConflitsEnAttente] = useState<ConflitSync[]>([]);
  const [messageEquipe, setMessageEquipe] = useState('');
  const parametres = useEtatParametres();
  const documentShell = useDocumentShell();
  const titreRef = useRef<HTMLHeadingElement>(null);

  // Hooks below reach one another's actions at call time, through this ref, never during a render.
  const lies = useRef<{ nav?: Navigation; marquerActivite?: () => void; recompterFiches?: () => Promise<void> }>({});

  const collab = useModeCollaborateur({
    setUtilisateurCourant: compte.setUtilisateurCourant,
    setStructureCourante,
    setComptagesModules: (c) => comptages.setComptagesModules(c),
    marquerActivite: () => lies.current.marquerActivite?.(),
    afficherAccueil: () => lies.current.nav?.afficherAccueil(),
  });
  const { modeSecondaire } = collab;
  const comptages = useComptagesModules(modeSecondaire, collab.tablesSnapshot);
  const { recompterFiches } = comptages;

  // The owner's collaboration cycle (every 2 s while the host runs), as its component reports it.
  const [cycle, setCycle] = useState<CycleProprietaire>(cycleInactif);

  const sauvegarde = useSauvegardeChiffree({
    structure: structureCourante,
    utilisateur: utilisateurCourant?.identifiant,
    appliquerStructure: (s) => setStructureCourante(structureSurDefauts(s)),
    recompterFiches,
    afficherMessage: parametres.setMessageParametres,
  });

  const nav = useNavigation({
    droits: droitsCourants,
    modeSecondaire,
    chargerEcran: (ecran) => {
      if (ecran === 'accueil') void recompterFiches().catch(ignorer);
      else if (ecran === 'parametres') parametres.chargerParametres();
      else if (ecran === 'equipe')
        void baseLocale.comptes.toArray().then((c) => compte.setComptesCharges(c as unknown as CompteUtilisateur[]), ignorer);
    },
    couches: {
      documentShellOuvert: documentShell.documentShell !== null,
      fermerDocumentShell: documentShell.fermerDocumentShell,
      sauvegardeOuverte: sauvegarde.modaleSauvegarde !== null,
      fermerSauvegarde: sauvegarde.fermerModaleSauvegarde,
      conflitsEnAttente: conflitsEnAttente.length > 0,
      viderConflits: () => setConflitsEnAttente([]),
    },
  });

  const demarrage = useDemarrage({
    appliquer: (r: ResultatDemarrage) => {
      setStructureCourante(r.structure ?? structureSurDefauts(null));
      if (r.mode === 'collaborateur') {
        collab.initialiser(r);
        compte.initialiser({ utilisateur: r.utilisateur, verrouille: false, raison: '' });
        if (r.comptages) comptages.setComptagesModules(r.comptages);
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
    applicationPrete: demarrage.applicationPrete,
    ecranCourant: nav.ecranCourant,
    titreRef,
  });
  useClavierVirtuel();
  const rappelMaj = useRappelMaj(!modeSecondaire);
  const bienvenueMaj = useBienvenueMaj();

  const onExpiration = useCallback(
    (cause: CauseExpiration) =>
      void expirerSession(cause, {
        modeCollaborateur: modeSecondaire,
        verrouiller: compte.verrouiller,
        deconnecterCollaborateur: collab.deconnecterCollaborateur,
      }),
    [modeSecondaire, compte.verrouiller, collab.deconnecterCollaborateur],
  );
  const { marquerActivite } = useVerrouillageAutomatique({
    actif: demarrage.applicationPrete && utilisateurCourant !== null && (modeSecondaire || !compte.sessionVerrouillee),
    modeCollaborateur: modeSecondaire,
    utilisateurId: utilisateurCourant?.id ?? null,
    jeton: collab.jetonWifi || null,
    onExpiration,
  });
  lies.current = { nav, marquerActivite, recompterFiches };

  const verrouiller = () =>
    void verrouillerSession({
      modeCollaborateur: modeSecondaire,
      memoriserTheme: () => appliquerTheme(prefs.themeCourant, utilisateurCourant?.id),
      verrouiller: compte.verrouiller,
      fermerMenus: nav.fermerDrawers,
      deconnecterCollaborateur: collab.deconnecterCollaborateur,
    });

  /** Unlocking and joining land on home, with the counts read again. */
  const ouvrirSession = (c: CompteUtilisateur) => {
    marquerActivite();
    compte.deverrouiller(c);
    nav.afficherAccueil();
    void recompterFiches().catch(ignorer);
  };

  // Joining a team from a gate: the owner's account stays behind, never signed in on the frame.
  const entrerModeSecondaire = () => {
    oublierSessionUid();
    compte.setUtilisateurCourant(null);
    collab.entrerModeSecondaire();
  };
  const quitterModeSecondaire = () => {
    collab.quitterModeSecondaire();
    compte.setUtilisateurCourant(null);
    demarrage.relancer();
  };

  const choix = choisirPremierEcran({
    applicationPrete: demarrage.applicationPrete,
    erreurDemarrage: demarrage.erreurDemarrage !== null,
    modeSecondaire,
    aUnCompte: utilisateurCourant !== null,
    nombreComptes: compte.comptesCharges.length,
    sessionVerrouillee: compte.sessionVerrouillee,
  });

  const entreesCycle: EntreesCycleProprietaire = {
    etatServeurWifi,
    setEtatServeurWifi,
    modeSecondaire,
    structureParDefaut: structureParDefaut as unknown as EntreesCycleProprietaire['structureParDefaut'],
    structureCourante: structureCourante as unknown as EntreesCycleProprietaire['structureCourante'],
    listeInvitations,
    setListeInvitations,
    setComptesCharges: (c) => compte.setComptesCharges(c as unknown as CompteUtilisateur[]),
    recompterFiches,
    setMessageEquipe,
    utilisateurCourant,
  };
  // It keeps running behind the lock screen: a collaborator's write is never left waiting.
  const cycleProprietaire = demarrage.applicationPrete && !modeSecondaire && estShellNatif() && (
    <Suspense fallback={null}>
      <CycleProprietaireRacine entrees={entreesCycle} onCycle={setCycle} />
    </Suspense>
  );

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
          onQuitterModeSecondaire: estShellNatif() || !pageServieParHote() ? quitterModeSecondaire : undefined,
        }}
        assistant={{
          onTerminer: async (identifiant, pin, structure) => {
            const { creerProprietaire } = await import('../team/proprietaire');
            await creerProprietaire(identifiant, pin, structure, {
              ouvrirSessionProprietaire: (c, s) => {
                compte.setComptesCharges([c]);
                setStructureCourante(structureSurDefauts(s));
                ouvrirSession(c);
              },
            });
          },
          onRejoindreEquipe: entrerModeSecondaire,
        }}
        verrouillage={{
          comptes: compte.comptesCharges,
          raisonVerrouillage: compte.raisonVerrouillageCourante,
          onRejoindreEquipe: entrerModeSecondaire,
          onConnecte: (c) => {
            memoriserSessionUid(c.id);
            ouvrirSession(c);
          },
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
    comptagesModules: comptages.comptagesModules,
    modeFormationActif,
    tablesExternes: modeSecondaire ? collab.tablesSnapshot : undefined,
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
    recompterFiches,
    setStructureCourante,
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
      cycle,
    },
  };

  return (
    <>
    {cycleProprietaire}
    <Suspense fallback={<Chargement />}>
      <CadreRacine
        contexte={contexte}
        couches={{ document: documentShell, structure: structureCourante, sauvegarde, nav }}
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
          verrouiller,
          collaborateur: modeSecondaire
            ? {
                synchroEnCours: collab.synchroWifiEnCours,
                joignable: collab.wifiJoignable,
                nomComplet: utilisateurCourant?.nom_complet ?? '',
                role: utilisateurCourant?.role ?? '',
                enAttente: collab.fileHorsLigneCourante.length,
                onSynchroniser: () => void collab.rafraichirSnapshot(),
                onDeconnexion: verrouiller,
              }
            : null,
          modeFormationActif,
          quitterModeFormation: () => setModeFormationActif(false),
          demandesWifi: {
            etatServeurWifi,
            modeSecondaire,
            decisionEnCours: cycle.decisionEnCours,
            onDecider: (id, accepter, nom) => void cycle.deciderDemande(id, accepter, nom),
          },
        }}
      />
    </Suspense>
    </>
  );
}
