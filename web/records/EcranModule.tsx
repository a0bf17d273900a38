// The one screen that shows the records of any module: its list here; the form, the record sheet,
// the documents and the alignment mode take their places in the same section.
import { useCallback, useDeferredValue, useEffect, useMemo, useReducer, useRef, type ReactNode } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import { lireAlignementsModule, orientationDuType } from '../documents/preferences';
import { DEVISE_PAR_DEFAUT } from '../forms/monnaie';
import { superposerStructure } from '../documents/structure';
import { lireEtatEcran, memoriserEtatEcran, type MemoireListe } from '../ui/memoire-liste';
import { ramenerDefilement } from './ancre-liste';
import { EVENEMENT_RETOUR_MODULE } from '../ui/retour';
import { droitsDuRole } from '../team/roles';
import type { DefinitionModule, IdModule } from '../modules/types';
import { BarreContextuelleModule } from './BarreContextuelleModule';
import { lireFichesEcran, litTablesExternes, type FicheListe, type TablesExternes } from './chargement';
import { ConfirmationSuppression, ModaleProtectionSaisie } from './Dialogues';
import type { ConflitSync } from '../store';
import { ecrireFiche, type MutationExterne } from './ecriture';
import { etatEntree, reduireEcran, type ActionEcran, type EtatEcranModule, type VueModule } from './etat-ecran';
import { fichesFiltrees } from './filtre-tri';
import { valeursCalculees } from './formulaire';
import { MenuActionsLigne } from './MenuActionsLigne';
import { MessageInfo } from './MessageInfo';
import { AnnonceResultats } from './AnnonceResultats';
import { ApercuModule } from './ApercuModule';
import { ActionsFicheDocuments, ActionsSelectionDocuments, ElementsMenuDocuments } from './BoutonsDocuments';
import type { ActionsLigne } from './parties-table';
import { nomFiche } from './reference';
import { etapeRetourModule, titreVue } from './retour-module';
import { TeteListe } from './TeteListe';
import { useActionsFiches, type ActionsFiches } from './useActionsFiches';
import { useDocumentsModule } from './useDocumentsModule';
import { focaliserVue, useFocusErreurs, useFocusVue } from './useFocusVue';
import { useModeTelephone } from './useModeTelephone';
import { VueFiche } from './VueFiche';
import { VueFormulaire } from './VueFormulaire';
import { VueListe } from './VueListe';

export interface ProprietesEcranModule {
  config: DefinitionModule;
  /** The signed-in account's role; without one the screen only reads. */
  role?: string | null;
  /** Currency of amounts and key figures. */
  devise: string;
  /** Training mode: the screen works on training records only. */
  modeFormation: boolean;
  /** On a collaborator's device: the working copy of the owner's tables, replaced at each refresh. */
  tablesExternes?: TablesExternes;
  /** Identifier of the signed-in account, written into the journal by saves and deletions. */
  utilisateur?: string;
  /** The organisation settings that head every document; the defaults when absent. */
  structure?: StructureOrganisation;
  /** On a collaborator's device: hands each change to the owner's computer (or its offline queue). */
  onMutationExterne?: MutationExterne;
  /** Hands the conflict dialog an edit saved here over a change that arrived while its form was open. */
  onConflit?: (conflit: ConflitSync) => void;
  onDonneesModifiees?: () => void;
  /**
   * On the owner's device, raised each time the collaboration cycle wrote collaborators' changes:
   * the list reads its records again, so an edit made on the Wi-Fi shows without leaving the module.
   */
  revisionFichesRecues?: number;
  onDirtyChange?: (modifie: boolean) => void;
  onVueChange?: (vue: VueModule, titre: string) => void;
  onEntrainerFormulaire?: (moduleId: IdModule) => void;
  /**
   * The root's count of openings: a new value while the same module shows (its menu entry chosen
   * again, or a held navigation that leads to it) brings the screen back to its list.
   */
  ouverture?: number;
}

/**
 * Where the record documents, CSV, WhatsApp and alignment controls go, each given what it acts on.
 * A preview that is open (`apercuOuvert`) is closed by the back request (`onFermerApercu`) before
 * the view is left.
 */
interface EmplacementsDocuments {
  /** The record sheet's actions after "Modifier": orientation, "WhatsApp", "Imprimer", "Aperçu & PDF A4". */
  actionsFiche?: (fiche: FicheListe) => ReactNode;
  /** The selection bar after "Supprimer (n)": "PDF / Imprimer la sélection (n)" and "Imprimer". */
  actionsSelection?: (ids: readonly string[]) => ReactNode;
  /** The phone action sheet's "Aperçu & PDF A4" and "Imprimer A4"; each item calls `fermer` first. */
  elementsMenuLigne?: (fiche: FicheListe, fermer: () => void) => ReactNode;
  /** The dialogs of the documents (the A4 preview), drawn after the screen's own. */
  dialogues?: ReactNode;
  apercuOuvert?: boolean;
  onFermerApercu?: () => void;
}

const actionEntree = (
  config: DefinitionModule,
  modeFormation: boolean,
  ouverture: number,
): Extract<ActionEcran, { type: 'entrer' }> => ({
  type: 'entrer',
  moduleId: config.id,
  modeFormation,
  ouverture,
  triDefaut: config.triDefaut,
  memoire: lireEtatEcran(config.id),
  alignements: lireAlignementsModule(config.id),
  orientations: { fiche: orientationDuType('fiche'), liste: orientationDuType('liste'), vierge: orientationDuType('vierge') },
});

const structureDefaut = superposerStructure(null);

export function EcranModule(props: ProprietesEcranModule) {
  const { config, role, devise, modeFormation, tablesExternes } = props;
  const ouverture = props.ouverture ?? 0;
  const [etat, dispatch] = useReducer(reduireEcran, undefined, () => etatEntree(actionEntree(config, modeFormation, ouverture)));
  // Entering another module (or mode), or the same one opened again, starts the screen again
  // before anything of the old one is drawn under the new name.
  if (etat.moduleId !== config.id || etat.modeFormation !== modeFormation || etat.ouverture !== ouverture) {
    dispatch(actionEntree(config, modeFormation, ouverture));
  }

  const droits = useMemo(() => droitsDuRole(role), [role]);
  const deviseAffichee = devise || DEVISE_PAR_DEFAUT;
  const telephone = useModeTelephone();

  // Loads: each one is numbered; only the latest one asked for the module shown sets the rows.
  const sequence = useRef(0);
  const chargerFiches = useCallback(async () => {
    const numero = ++sequence.current;
    const entree = { moduleId: config.id, modeFormation };
    const source = { table: config.table, modeFormation, tablesExternes };
    dispatch({ type: 'chargementDebute', ...entree, sequence: numero });
    try {
      const fiches = await lireFichesEcran(source);
      dispatch({ type: 'fichesChargees', ...entree, sequence: numero, fiches, rafraichirFiche: litTablesExternes(source) });
    } catch {
      dispatch({ type: 'lectureEchouee', ...entree, sequence: numero });
    }
  }, [config.id, config.table, modeFormation, tablesExternes]);

  // One load per entry shown, and one each time the source changes (a collaborator's new working
  // copy). Keyed on the entry the committed state holds, not on the props: React may replay queued
  // updates over an older state, which enters the module a second time after the first load ended;
  // a load tied to the props alone would then never come, and the list would wait for ever.
  const chargementLance = useRef<{ jeton: object; charger: typeof chargerFiches } | null>(null);
  useEffect(() => {
    const lance = chargementLance.current;
    if (lance && lance.jeton === etat.jetonEntree && lance.charger === chargerFiches) return;
    chargementLance.current = { jeton: etat.jetonEntree, charger: chargerFiches };
    void chargerFiches();
  });

  const { revisionFichesRecues } = props;
  const revisionLue = useRef(revisionFichesRecues);
  useEffect(() => {
    if (revisionFichesRecues === revisionLue.current) return;
    revisionLue.current = revisionFichesRecues;
    void chargerFiches();
  }, [revisionFichesRecues, chargerFiches]);

  // The search applies a keystroke behind the field: typing stays immediate over a long list.
  const recherche = useDeferredValue(etat.recherche);
  const affichees = useMemo(
    () =>
      fichesFiltrees(
        etat.fiches,
        { recherche, filtreStatut: etat.filtreStatut, triColonne: etat.triColonne, triSens: etat.triSens },
        config.champs,
      ),
    [etat.fiches, recherche, etat.filtreStatut, etat.triColonne, etat.triSens, config.champs],
  );

  useMemoireListe(etat, dispatch);

  const ecriture = useMemo(
    () => ({
      utilisateur: props.utilisateur || 'proprietaire',
      modeFormation,
      onMutationExterne: props.onMutationExterne,
      onConflit: props.onConflit,
    }),
    [props.utilisateur, modeFormation, props.onMutationExterne, props.onConflit],
  );
  const actions = useActionsFiches({
    config,
    etat,
    dispatch,
    droits,
    ecriture,
    chargerFiches,
    onDonneesModifiees: props.onDonneesModifiees,
  });
  const actionsLigne = useMemo<ActionsLigne>(
    () => ({
      ouvrir: actions.ouvrirFiche,
      modifier: actions.ouvrirModification,
      basculerMenu: (id) => dispatch({ type: 'basculerMenuLigne', id }),
    }),
    [actions],
  );

  useNotificationsRacine(props, etat);
  const section = useRef<HTMLElement>(null);
  useFocusVue(section, config.id, etat.vue, `${etat.vue}:${etat.idEdite ?? ''}:${etat.ficheAffichee?.id ?? ''}`, etat.message);
  useFocusErreurs(section, etat.erreurs);
  // A form or a sheet opens at its top, wherever the list was scrolled (the list comes back there).
  const vueOuverte = etat.vue !== 'liste';
  useEffect(() => {
    if (vueOuverte) window.scrollTo({ top: 0, left: 0, behavior: 'instant' });
  }, [vueOuverte, etat.idEdite, etat.ficheAffichee?.id]);

  const valeursFormulaire = useMemo(() => valeursCalculees(config, etat.valeurs), [config, etat.valeurs]);
  const { onEntrainerFormulaire } = props;
  const entrainer =
    etat.idEdite === null && !modeFormation && onEntrainerFormulaire ? () => onEntrainerFormulaire(config.id) : undefined;
  const ficheMenu = etat.menuLigne === null ? undefined : affichees.find((f) => String(f.id ?? '') === etat.menuLigne);
  const fermerMenu = () => dispatch({ type: 'fermerMenuLigne' });

  const structure = props.structure ?? structureDefaut;
  const docs = useDocumentsModule({
    config,
    etat,
    dispatch,
    affichees,
    structure,
    devise: deviseAffichee,
    peutEcrire: droits.peutEcrire,
    ecrireFiche: (fiche) => ecrireFiche(ecriture, config.table, fiche),
    chargerFiches,
    onDonneesModifiees: props.onDonneesModifiees,
  });
  const documents: EmplacementsDocuments = {
    actionsFiche: (fiche) => (
      <ActionsFicheDocuments
        moduleId={config.id}
        orientation={etat.orientations.fiche}
        onOrientation={(o) => docs.actions.changerOrientation('fiche', o)}
        onWhatsApp={() => docs.actions.partagerWhatsApp(fiche)}
        onImprimer={() => docs.actions.imprimerFiche(fiche)}
        onApercu={() => docs.actions.ouvrirApercuFiche(fiche)}
      />
    ),
    actionsSelection: (ids) => (
      <ActionsSelectionDocuments
        moduleId={config.id}
        nombre={ids.length}
        onApercu={docs.actions.ouvrirApercuSelection}
        onImprimer={docs.actions.imprimerSelection}
      />
    ),
    elementsMenuLigne: (fiche, fermer) => (
      <ElementsMenuDocuments
        moduleId={config.id}
        fermer={fermer}
        onApercu={() => docs.actions.ouvrirApercuFiche(fiche)}
        onImprimer={() => docs.actions.imprimerFiche(fiche)}
      />
    ),
    dialogues: etat.apercu && docs.docApercu && docs.actionsApercu && (
      <ApercuModule
        config={config}
        apercu={etat.apercu}
        document={docs.docApercu}
        statut={etat.statutApercu}
        actions={docs.actionsApercu}
        onFermer={docs.actions.fermerApercu}
      />
    ),
    apercuOuvert: etat.apercu !== null,
    onFermerApercu: docs.actions.fermerApercu,
  };
  useRetourModule(etat, dispatch, actions, documents);

  return (
    <section
      ref={section}
      className="zorvel-module"
      data-testid={`module-${config.id}`}
      // Busy while rows are read or while the list still shows the previous keystroke's result.
      aria-busy={etat.chargement || recherche !== etat.recherche || undefined}
    >
      {etat.vue === 'liste' && (
        <TeteListe
          config={config}
          affichees={affichees}
          peutEcrire={droits.peutEcrire}
          outilsOuverts={etat.outilsOuverts}
          orientationListe={etat.orientations.liste}
          alignements={etat.alignements}
          modeAlignement={etat.modeAlignement}
          outils={docs.actions}
          dispatch={dispatch}
        />
      )}
      {etat.vue !== 'liste' && (
        <BarreContextuelleModule
          vue={etat.vue}
          nouvelle={etat.idEdite === null}
          objetCentral={config.objetCentral}
          onQuitter={() => actions.quitterVue(false)}
        />
      )}
      {etat.vue === 'liste' && (
        <AnnonceResultats
          key={config.id}
          criteres={`${recherche}\u0000${etat.filtreStatut}`}
          nombre={affichees.length}
          pret={recherche === etat.recherche && !etat.chargement}
          testId={`annonce-resultats-${config.id}`}
        />
      )}
      {etat.message !== '' && (
        <MessageInfo
          message={etat.message}
          onFermer={() => {
            dispatch({ type: 'fermerMessage' });
            // The message and its button go: the keyboard goes to the view's heading (or form field).
            if (section.current) focaliserVue(section.current, etat.vue);
          }}
        />
      )}
      {etat.vue === 'liste' && (
        <VueListe
          config={config}
          etat={etat}
          affichees={affichees}
          devise={deviseAffichee}
          telephone={telephone}
          dispatch={dispatch}
          actions={actionsLigne}
          peutEcrire={droits.peutEcrire}
          peutSupprimer={droits.peutSupprimer}
          onNouvelle={actions.ouvrirNouvelleFiche}
          onSupprimerSelection={actions.supprimerSelection}
          actionsSelection={documents.actionsSelection?.(etat.selection)}
          alignement={docs.actions}
        />
      )}
      {etat.vue === 'formulaire' && (
        <VueFormulaire
          config={config}
          valeurs={valeursFormulaire}
          erreurs={etat.erreurs}
          nouvelle={etat.idEdite === null}
          devise={deviseAffichee}
          onEntrainer={entrainer}
          onChamp={actions.modifierChamp}
          onEnregistrer={() => void actions.enregistrerFormulaire()}
          onAnnuler={() => actions.quitterVue(false)}
        />
      )}
      {etat.vue === 'fiche' && etat.ficheAffichee && (
        <VueFiche
          config={config}
          fiche={etat.ficheAffichee}
          devise={deviseAffichee}
          peutEcrire={droits.peutEcrire}
          peutSupprimer={droits.peutSupprimer}
          onSupprimer={actions.supprimerFicheAffichee}
          onModifier={() => etat.ficheAffichee && actions.ouvrirModification(etat.ficheAffichee)}
          actionsDocuments={documents.actionsFiche?.(etat.ficheAffichee)}
        />
      )}

      {etat.vue === 'liste' && ficheMenu && (
        <MenuActionsLigne
          moduleId={config.id}
          reference={nomFiche(config, ficheMenu)}
          peutEcrire={droits.peutEcrire}
          peutSupprimer={droits.peutSupprimer}
          onFermer={fermerMenu}
          onOuvrir={() => actions.ouvrirFiche(ficheMenu)}
          onModifier={() => actions.ouvrirModification(ficheMenu)}
          onSupprimer={() => actions.supprimerDepuisMenu(ficheMenu)}
          elementsDocuments={documents.elementsMenuLigne ? (fermer) => documents.elementsMenuLigne?.(ficheMenu, fermer) : undefined}
        />
      )}
      {etat.modaleSaisie && (
        <ModaleProtectionSaisie
          onContinuer={() => dispatch({ type: 'fermerModaleSaisie' })}
          onAbandonner={() => actions.quitterVue(true)}
          onEnregistrer={() => void actions.enregistrerFormulaire()}
        />
      )}
      {etat.suppression && (
        <ConfirmationSuppression
          label={etat.suppression.label}
          onAnnuler={() => dispatch({ type: 'fermerSuppression' })}
          onConfirmer={() => void actions.confirmerSuppression()}
          resultat={() => section.current?.querySelector<HTMLElement>('[data-testid="message-info-module"]') ?? null}
        />
      )}
      {documents.dialogues}
    </section>
  );
}

/**
 * The list memory: written with every change of the criteria or of the kept scroll position, each
 * time under the module those values belong to; on leaving a module, written once more with the
 * scroll the list had, and read back (scroll restored at the next frame) when the module returns.
 */
function useMemoireListe(etat: EtatEcranModule, dispatch: (a: ActionEcran) => void) {
  const { moduleId, modeFormation, recherche, filtreStatut, triColonne, triSens, scrollY } = etat;
  // Kept by the effects, not by the render: when the module changes, the leaving module's clean-up
  // must still see its own values.
  const derniere = useRef<MemoireListe | null>(null);
  const defilementVu = useRef(0);

  useEffect(() => {
    const memoire = { recherche, filtreStatut, triColonne, triSens, scrollY };
    derniere.current = memoire;
    memoriserEtatEcran(moduleId, memoire);
  }, [moduleId, recherche, filtreStatut, triColonne, triSens, scrollY]);

  useEffect(() => {
    defilementVu.current = derniere.current?.scrollY ?? 0;
    return () => {
      if (derniere.current) memoriserEtatEcran(moduleId, { ...derniere.current, scrollY: defilementVu.current });
    };
  }, [moduleId, modeFormation]);

  // Where the list is scrolled while it shows (not while it waits to scroll back).
  const { defilementARestaurer, chargement, vue } = etat;
  const suivre = vue === 'liste' && !chargement && !defilementARestaurer;
  useEffect(() => {
    if (!suivre) return;
    const noter = () => {
      defilementVu.current = window.scrollY;
    };
    window.addEventListener('scroll', noter, { passive: true });
    return () => window.removeEventListener('scroll', noter);
  }, [suivre]);

  // The row put back in place goes on being corrected after the restoration ends, while the list
  // shows: leaving it for a record or a form ends the corrections.
  const arreterCorrection = useRef(() => {});
  useEffect(() => () => arreterCorrection.current(), []);
  useEffect(() => {
    if (vue !== 'liste') arreterCorrection.current();
  }, [vue]);
  useEffect(() => {
    if (!defilementARestaurer || chargement || vue !== 'liste') return;
    const image = requestAnimationFrame(() => {
      arreterCorrection.current();
      arreterCorrection.current = ramenerDefilement(moduleId, scrollY);
      defilementVu.current = window.scrollY;
      dispatch({ type: 'defilementRestaure' });
    });
    return () => cancelAnimationFrame(image);
  }, [defilementARestaurer, chargement, vue, scrollY, moduleId, dispatch]);
}

/** The root is told the view, its title and whether a changed form is open. */
function useNotificationsRacine(props: ProprietesEcranModule, etat: EtatEcranModule) {
  const { onDirtyChange, onVueChange, config } = props;
  const formulaireModifie = etat.vue === 'formulaire' && etat.modifie;
  useEffect(() => {
    onDirtyChange?.(formulaireModifie);
  }, [formulaireModifie, onDirtyChange]);
  const titre = titreVue(etat.vue, etat.idEdite, config);
  useEffect(() => {
    onVueChange?.(etat.vue, titre);
  }, [etat.vue, titre, onVueChange]);
}

/**
 * The root's back request: the first layer open closes, else the form or the sheet goes back to
 * the list. The event is cancelled only when the screen acted; on the plain list it stays the root's.
 */
function useRetourModule(
  etat: EtatEcranModule,
  dispatch: (a: ActionEcran) => void,
  actions: ActionsFiches,
  documents: EmplacementsDocuments,
) {
  const courant = useRef({ etat, documents });
  courant.current = { etat, documents };
  useEffect(() => {
    const surRetour = (e: Event) => {
      const { etat, documents } = courant.current;
      const etape = etapeRetourModule(etat, documents.apercuOuvert === true);
      if (etape === null) return;
      e.preventDefault();
      switch (etape) {
        case 'fermerMenuLigne':
          return dispatch({ type: 'fermerMenuLigne' });
        case 'fermerModaleSaisie':
          return dispatch({ type: 'fermerModaleSaisie' });
        case 'fermerOutils':
          return dispatch({ type: 'fermerOutils' });
        case 'fermerSuppression':
          return dispatch({ type: 'fermerSuppression' });
        case 'fermerApercu':
          return documents.onFermerApercu?.();
        case 'quitterVue':
          return actions.quitterVue(false);
      }
    };
    window.addEventListener(EVENEMENT_RETOUR_MODULE, surRetour);
    return () => window.removeEventListener(EVENEMENT_RETOUR_MODULE, surRetour);
  }, [dispatch, actions]);
}
