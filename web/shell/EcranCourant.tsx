// The screen the frame shows for `ecranCourant`, with the data and callbacks the root hands it. The
// three administrative screens render nothing unless the account may open them. Screens are loaded
// on first use: none but the home screen is on the start-up path.
import { lazy, Suspense, type ReactNode } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import { modulesMetier, trouverModule } from '../modules/definitions';
import type { DefinitionModule } from '../modules/types';
import type { ConflitSync } from '../store/paquet-sync';
import type { CompteUtilisateur, DroitsRole } from '../team/roles';
import type { EtatEquipe } from '../team/useEtatEquipe';
import { EcranAccueil } from './accueil/EcranAccueil';
import type { ComptagesModules, TablesSnapshot } from '../store/comptages';
import type { DocumentShell } from './document-shell';
import type { ChangementExterne, ResultatMutationExterne } from '../lan/pilote-collaborateur';
import type { EtatServeurWifi } from '../lan/types';
import type { CycleProprietaire } from '../lan/useCycleProprietaire';
import { LimiteErreur } from './LimiteErreur';
import { peutOuvrirEcran, registreEcrans, type EcranId } from './registre';
import type { EtatParametres } from './useEtatParametres';
import type { Navigation } from './useNavigation';
import type { PreferencesAppareil } from './usePreferencesAppareil';
import type { SauvegardeChiffree } from './useSauvegardeChiffree';

/** What the root hands the screens; each screen takes the part its Part names. */
export interface ContexteEcrans {
  nav: Navigation;
  droits: DroitsRole;
  modeSecondaire: boolean;
  utilisateur: CompteUtilisateur | null;
  structure: StructureOrganisation;
  comptagesModules: ComptagesModules;
  modeFormationActif: boolean;
  /** The host's tables on a collaborator's device; absent on the owner's. */
  tablesExternes: TablesSnapshot | undefined;
  /**
   * The record screen's `onMutationExterne` on a collaborator's device (absent on the owner's): each
   * change goes to the host, or waits in the offline queue and shows in `tablesExternes`.
   */
  onMutationExterne: ((operation: ChangementExterne) => Promise<ResultatMutationExterne>) | undefined;
  /** A collaborator's device reaches the host. */
  wifiJoignable: boolean;
  /** The updates reminder dot shows. */
  rappelMajVisible: boolean;
  /** Appends conflicts (an imported sync package's) to the waiting list of the conflict dialog. */
  ajouterConflits(conflits: readonly ConflitSync[]): void;
  /** The record screen's conflict: one stable function, so the screen's write context stays the same. */
  ajouterConflitFormulaire(conflit: ConflitSync): void;
  /** Raised each time the owner's cycle wrote collaborators' changes (the record screen reloads). */
  revisionFichesRecues: number;
  /** The record screen's `onDonneesModifiees`: recount, and on the owner's running host one cycle. */
  donneesModifiees(): void;
  /** One pull-and-publish on the owner's running host (after a settings save, a withdrawal…). */
  tirerEtAppliquerMutations(): Promise<void>;
  /** The record screen's `onEntrainerFormulaire`: that module, in training mode. */
  entrainerFormulaire(moduleId: string): void;
  /** Training's `onDemarrerPratique`: training mode on, then the module's list. */
  demarrerPratique(moduleId: string): void;
  /** The updates screen's `onRappelAcquitte`. */
  acquitterRappelMaj(): void;
  /** The version whose welcome card the home screen shows, and the card's dismissal. */
  versionBienvenue: string | null;
  acquitterBienvenue(): void;
  /** Shows a report in the shell's A4 viewer. */
  ouvrirDocumentShell(document: DocumentShell): void;
  recompterFiches(): Promise<void>;
  /** The settings screen edits the settings every screen shows; only its save stores them. */
  setStructureCourante(structure: StructureOrganisation): void;
  /** Theme and form metrics (the settings screen's display card). */
  preferences: PreferencesAppareil;
  /** The settings screen's tab, message line and document orientations. */
  parametres: EtatParametres;
  /** The encrypted backup's dialog and actions (the settings screen's two buttons). */
  sauvegarde: SauvegardeChiffree;
  /** The Équipe screen's data: accounts, invitations, the invitation form's telephone, the host. */
  equipe: {
    comptesCharges: CompteUtilisateur[];
    setComptesCharges(comptes: CompteUtilisateur[]): void;
    listeInvitations: unknown[];
    setListeInvitations(liste: unknown[]): void;
    telephoneInvitation: string;
    setTelephoneInvitation(telephone: string): void;
    etatServeurWifi: EtatServeurWifi;
    setEtatServeurWifi(etat: EtatServeurWifi): void;
    /** The Équipe screen's message line (join decisions write it too). */
    messageEquipe: string;
    setMessageEquipe(message: string): void;
    /** The invitation form, the code to validate and the invitation shown. */
    etat: EtatEquipe;
    /** Stop of sharing, snapshot pushes and join decisions. */
    cycle: CycleProprietaire;
  };
}

/** The record screen's module: the current one, the first of the catalogue when none matches. */
function moduleAffiche(moduleId: string): DefinitionModule {
  return trouverModule(moduleId) ?? modulesMetier[0];
}

/** A screen whose own issue has not landed yet: its section and title. */
function EcranAVenir({ ecran }: { ecran: EcranId }) {
  return (
    <section className="zorvel-card" data-testid="ecran-a-venir" data-ecran={ecran}>
      <h2>{registreEcrans[ecran].titreDefaut}</h2>
    </section>
  );
}

const EcranParametres = lazy(() => import('./parametres/EcranParametres').then((m) => ({ default: m.EcranParametres })));
const EcranModule = lazy(() => import('../records/EcranModule').then((m) => ({ default: m.EcranModule })));
const EcranMisesAJour = lazy(() => import('../updates/EcranMisesAJour').then((m) => ({ default: m.EcranMisesAJour })));
const EcranEquipe = lazy(() => import('../team/EcranEquipe').then((m) => ({ default: m.EcranEquipe })));
const EcranJournal = lazy(() => import('./journal/EcranJournal').then((m) => ({ default: m.EcranJournalCourant })));
const EcranFormation = lazy(() => import('./formation/EcranFormation'));
const EcranAide = lazy(() => import('./aide/EcranAide'));
const EcranAPropos = lazy(() => import('./aide/EcranAPropos'));

function ecranDe(c: ContexteEcrans): ReactNode {
  const ecran = c.nav.ecranCourant;
  // A collaborator's device has no way to the updates screen.
  const versMisesAJour = c.modeSecondaire ? undefined : () => c.nav.ouvrirEcran('mises_a_jour');
  switch (ecran) {
    case 'accueil':
      return (
        <EcranAccueil
          structure={c.structure}
          compte={c.utilisateur}
          droits={c.droits}
          comptagesModules={c.comptagesModules}
          modeSecondaire={c.modeSecondaire}
          wifiJoignable={c.wifiJoignable}
          tablesSnapshot={c.tablesExternes}
          versionBienvenue={c.versionBienvenue}
          onAcquitterBienvenue={c.acquitterBienvenue}
          ouvrirEcran={c.nav.ouvrirEcran}
          ouvrirModule={c.nav.ouvrirModule}
          recompterFiches={c.recompterFiches}
          onAfficherDocument={c.ouvrirDocumentShell}
        />
      );
    case 'parametres':
      return (
        <EcranParametres
          structure={c.structure}
          onChangerStructure={c.setStructureCourante}
          utilisateur={c.utilisateur?.identifiant}
          onglet={c.parametres.ongletParametres}
          onChangerOnglet={c.parametres.setOngletParametres}
          message={c.parametres.messageParametres}
          onChangerMessage={c.parametres.setMessageParametres}
          orientations={c.parametres.orientationsCourantes}
          onChangerOrientations={c.parametres.setOrientationsCourantes}
          affichage={c.preferences.affichageFormulaireCourant}
          telephoneCompact={c.preferences.telephoneCompact}
          onChangerAffichage={c.preferences.changerAffichageFormulaire}
          onRetablirAffichage={c.preferences.retablirAffichageFormulaire}
          rappelMajVisible={c.rappelMajVisible}
          ouvrirEcran={c.nav.ouvrirEcran}
          onExporterSauvegarde={c.sauvegarde.ouvrirExportSauvegarde}
          onChoisirFichierSauvegarde={(e) => void c.sauvegarde.choisirFichierSauvegarde(e)}
          recompterFiches={c.recompterFiches}
          tirerEtAppliquerMutations={c.tirerEtAppliquerMutations}
        />
      );
    case 'module':
      return (
        <EcranModule
          config={moduleAffiche(c.nav.moduleCourantId)}
          role={c.utilisateur?.role ?? null}
          utilisateur={c.utilisateur?.identifiant}
          devise={c.structure.devise}
          structure={c.structure}
          modeFormation={c.modeFormationActif}
          tablesExternes={c.tablesExternes}
          onMutationExterne={c.modeSecondaire ? c.onMutationExterne : undefined}
          onConflit={c.ajouterConflitFormulaire}
          onDonneesModifiees={c.donneesModifiees}
          revisionFichesRecues={c.revisionFichesRecues}
          onDirtyChange={c.nav.signalerFormulaireModifie}
          onVueChange={c.nav.signalerVueModule}
          onEntrainerFormulaire={c.entrainerFormulaire}
          ouverture={c.nav.ouverture}
        />
      );
    case 'mises_a_jour':
      return <EcranMisesAJour utilisateur={c.utilisateur?.identifiant} onRappelAcquitte={c.acquitterRappelMaj} />;
    case 'equipe': {
      const { cycle, ...equipe } = c.equipe;
      return (
        <EcranEquipe
          {...equipe}
          pilote={cycle}
          utilisateur={c.utilisateur}
          structureCourante={c.structure}
          telephoneCompact={c.preferences.telephoneCompact}
          recompterFiches={c.recompterFiches}
          onConflits={c.ajouterConflits}
          onAfficherDocument={c.ouvrirDocumentShell}
        />
      );
    }
    case 'journal':
      // Each opening reads the journal again, also the opening of the journal already shown.
      return (
        <EcranJournal
          key={c.nav.ouverture}
          structure={c.structure}
          telephoneCompact={c.preferences.telephoneCompact}
          onAfficherDocument={c.ouvrirDocumentShell}
        />
      );
    case 'formation':
      return (
        <EcranFormation
          modules={modulesMetier}
          apprenant={c.utilisateur?.nom_complet ?? ''}
          structure={c.structure}
          onDemarrerPratique={c.demarrerPratique}
        />
      );
    case 'aide':
      return (
        <EcranAide
          modules={modulesMetier}
          structure={c.structure}
          onOuvrirModule={c.nav.ouvrirModule}
          onOuvrirFormation={() => c.nav.ouvrirEcran('formation')}
          onOuvrirMisesAJour={versMisesAJour}
        />
      );
    case 'apropos':
      return <EcranAPropos onOuvrirMisesAJour={versMisesAJour} />;
    default:
      return <EcranAVenir ecran={ecran} />;
  }
}

export function EcranCourant({ contexte }: { contexte: ContexteEcrans }) {
  const ecran = contexte.nav.ecranCourant;
  if (!peutOuvrirEcran(ecran, contexte.droits, contexte.modeSecondaire)) return null;
  return (
    <LimiteErreur key={ecran}>
      <Suspense fallback={<div aria-busy="true" style={{ minHeight: 120 }} />}>{ecranDe(contexte)}</Suspense>
    </LimiteErreur>
  );
}
