// What the record screen does with its records: open a new or an existing record in the form, keep
// a new record's draft, save, delete with confirmation and leave a view. Every action reads the
// screen's latest state, so a dialog's button acts on what is shown, and each stays the same
// function from one render to the next.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import type { DroitsRole } from '../team/roles';
import type { DefinitionModule } from '../modules/types';
import { ecrireBrouillon, effacerBrouillon, lireBrouillon } from './brouillons';
import type { FicheListe } from './chargement';
import {
  ecrireFiche,
  MESSAGE_ENREGISTREMENT_NON_APPLIQUE,
  MESSAGE_SUPPRESSION_NON_APPLIQUEE,
  supprimerFichesEcran,
  type ContexteEcriture,
  type ResultatEcritureFiche,
} from './ecriture';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import {
  ficheAEnregistrer,
  valeursCalculees,
  valeursModification,
  valeursNouvelleFiche,
  validerFormulaire,
  versionDeBase,
} from './formulaire';
import { nomFiche } from './reference';

const MESSAGE_CREATION_REFUSEE = "Rôle Lecteur : la création d'enregistrements n'est pas autorisée.";
const MESSAGE_MODIFICATION_REFUSEE = "Rôle Lecteur : la modification n'est pas autorisée.";
const MESSAGE_ENREGISTREMENT_REFUSE = 'Rôle Lecteur : enregistrement refusé (lecture seule).';
const MESSAGE_SUPPRESSION_INTERDITE = "Votre rôle ne permet pas la suppression d'enregistrements.";
const messageSupprimes = (n: number) => `${n} élément(s) supprimé(s) définitivement.`;

interface Entrees {
  config: DefinitionModule;
  etat: EtatEcranModule;
  dispatch: (action: ActionEcran) => void;
  droits: DroitsRole;
  ecriture: ContexteEcriture;
  chargerFiches: () => Promise<void>;
  onDonneesModifiees?: () => void;
}

export interface ActionsFiches {
  ouvrirNouvelleFiche(): void;
  ouvrirModification(fiche: FicheListe): void;
  ouvrirFiche(fiche: FicheListe): void;
  modifierChamp(cle: string, valeur: unknown): void;
  /** True when the record was saved. A submit while a save runs is ignored (false). */
  enregistrerFormulaire(): Promise<boolean>;
  quitterVue(force: boolean): void;
  supprimerSelection(): void;
  supprimerFicheAffichee(): void;
  supprimerDepuisMenu(fiche: FicheListe): void;
  confirmerSuppression(): Promise<void>;
}

const idDe = (fiche: FicheListe) => String(fiche.id ?? '');

/** The version of each record the screen shows: the one a deletion is made from. */
const versionsAffichees = (etat: EtatEcranModule): Map<string, number> =>
  new Map([...etat.fiches, ...(etat.ficheAffichee ? [etat.ficheAffichee] : [])].map((f) => [idDe(f), versionDeBase(f)]));

export function useActionsFiches(entrees: Entrees): ActionsFiches {
  const courant = useRef(entrees);
  courant.current = entrees;
  // One save and one deletion at a time: a double click, Enter pressed twice or the dialog's
  // "Enregistrer" during a save would write a second record with another id.
  const enregistrementEnCours = useRef(false);
  const suppressionEnCours = useRef(false);

  // A new record's draft follows each change of its form.
  const { vue, idEdite, modifie, valeurs, moduleId, modeFormation } = entrees.etat;
  useEffect(() => {
    if (vue === 'formulaire' && idEdite === null && modifie) ecrireBrouillon(moduleId, modeFormation, valeurs);
  }, [vue, idEdite, modifie, valeurs, moduleId, modeFormation]);

  /** Still on the module and mode an action started on: a late answer must not change another's state. */
  const toujoursSur = (moduleDepart: string, formationDepart: boolean) =>
    courant.current.etat.moduleId === moduleDepart && courant.current.etat.modeFormation === formationDepart;

  const ouvrirNouvelleFiche = useCallback(() => {
    const { config, etat, dispatch, droits } = courant.current;
    if (!droits.peutEcrire) return dispatch({ type: 'afficherMessage', message: MESSAGE_CREATION_REFUSEE });
    const brouillon = lireBrouillon(config.id, etat.modeFormation);
    dispatch({
      type: 'ouvrirFormulaire',
      valeurs: valeursNouvelleFiche(config, brouillon),
      idEdite: null,
      versionBase: null,
      scrollY: window.scrollY,
    });
  }, []);

  const ouvrirModification = useCallback((fiche: FicheListe) => {
    const { config, dispatch, droits } = courant.current;
    if (!droits.peutEcrire) return dispatch({ type: 'afficherMessage', message: MESSAGE_MODIFICATION_REFUSEE });
    dispatch({
      type: 'ouvrirFormulaire',
      valeurs: valeursModification(config, fiche),
      idEdite: idDe(fiche),
      versionBase: versionDeBase(fiche),
      scrollY: window.scrollY,
    });
  }, []);

  const ouvrirFiche = useCallback((fiche: FicheListe) => {
    courant.current.dispatch({ type: 'ouvrirFiche', fiche, scrollY: window.scrollY });
  }, []);

  const modifierChamp = useCallback((cle: string, valeur: unknown) => {
    courant.current.dispatch({ type: 'modifierChamp', cle, valeur });
  }, []);

  const enregistrerFormulaire = useCallback(async (): Promise<boolean> => {
    if (enregistrementEnCours.current) return false;
    const { config, etat, dispatch, droits, ecriture } = courant.current;
    if (etat.vue !== 'formulaire') return false;
    if (!droits.peutEcrire) {
      dispatch({ type: 'afficherMessage', message: MESSAGE_ENREGISTREMENT_REFUSE });
      return false;
    }
    const calculees = valeursCalculees(config, etat.valeurs);
    const erreurs = validerFormulaire(config, calculees);
    dispatch({ type: 'erreursValidation', erreurs });
    if (Object.keys(erreurs).length > 0) return false;

    const nouvelle = etat.idEdite === null;
    const depart = { moduleId: etat.moduleId, modeFormation: etat.modeFormation };
    enregistrementEnCours.current = true;
    let resultat: ResultatEcritureFiche;
    try {
      resultat = await ecrireFiche(ecriture, config.table, ficheAEnregistrer(config, calculees, etat.idEdite), etat.versionBase ?? undefined);
    } catch {
      // The local database refused the write: nothing was written, the form and its draft stay.
      resultat = { ok: false, message: MESSAGE_ENREGISTREMENT_NON_APPLIQUE };
    } finally {
      enregistrementEnCours.current = false;
    }

    const ici = toujoursSur(depart.moduleId, depart.modeFormation);
    if (!resultat.ok) {
      if (ici) {
        courant.current.dispatch({
          type: 'ecritureEchouee',
          message: resultat.message || MESSAGE_ENREGISTREMENT_NON_APPLIQUE,
          conflit: resultat.conflit === true,
        });
      }
      return false;
    }
    if (nouvelle) effacerBrouillon(depart.moduleId, depart.modeFormation);
    if (ici) {
      const message = resultat.message || (nouvelle ? 'Enregistrement créé avec succès.' : 'Modifications enregistrées.');
      courant.current.dispatch({ type: 'enregistre', message });
      void courant.current.chargerFiches();
    }
    courant.current.onDonneesModifiees?.();
    return true;
  }, []);

  const quitterVue = useCallback((force: boolean) => {
    courant.current.dispatch({ type: 'quitterVue', force });
  }, []);

  const demander = (ids: readonly string[], label: string, verifierDroit: boolean) => {
    const { dispatch, droits } = courant.current;
    if (verifierDroit && !droits.peutSupprimer) {
      return dispatch({ type: 'afficherMessage', message: MESSAGE_SUPPRESSION_INTERDITE });
    }
    dispatch({ type: 'demanderSuppression', demande: { ids, label } });
  };

  const supprimerSelection = useCallback(() => {
    const { selection } = courant.current.etat;
    if (selection.length === 0) return;
    demander(selection, `${selection.length} élément(s) sélectionné(s)`, true);
  }, []);

  const supprimerFicheAffichee = useCallback(() => {
    const { etat, config } = courant.current;
    if (!etat.ficheAffichee) return;
    demander([idDe(etat.ficheAffichee)], `cette fiche (${config.objetCentral})`, true);
  }, []);

  const supprimerDepuisMenu = useCallback((fiche: FicheListe) => {
    demander([idDe(fiche)], nomFiche(courant.current.config, fiche), false);
  }, []);

  const confirmerSuppression = useCallback(async () => {
    if (suppressionEnCours.current) return;
    const { config, etat, dispatch, droits, ecriture } = courant.current;
    const demande = etat.suppression;
    if (!droits.peutSupprimer || demande === null) return;
    const depart = { moduleId: etat.moduleId, modeFormation: etat.modeFormation };
    suppressionEnCours.current = true;
    let resultat;
    try {
      resultat = await supprimerFichesEcran(ecriture, config.table, demande.ids, versionsAffichees(etat));
    } catch {
      // The local transaction rolled back: nothing was deleted.
      if (toujoursSur(depart.moduleId, depart.modeFormation)) {
        dispatch({ type: 'fermerSuppression' });
        dispatch({ type: 'afficherMessage', message: MESSAGE_SUPPRESSION_NON_APPLIQUEE });
      }
      return;
    } finally {
      suppressionEnCours.current = false;
    }
    const ici = toujoursSur(depart.moduleId, depart.modeFormation);
    const { supprimes, refus } = resultat;
    if (ici) {
      if (supprimes.length > 0) {
        // Ids the owner accepted before a refusal are gone there: they leave the selection too.
        courant.current.dispatch({ type: 'supprime', ids: supprimes, message: refus ?? messageSupprimes(supprimes.length) });
        void courant.current.chargerFiches();
      } else {
        courant.current.dispatch({ type: 'fermerSuppression' });
        courant.current.dispatch({ type: 'afficherMessage', message: refus ?? messageSupprimes(0) });
      }
    }
    if (supprimes.length > 0) courant.current.onDonneesModifiees?.();
  }, []);

  return useMemo(
    () => ({
      ouvrirNouvelleFiche,
      ouvrirModification,
      ouvrirFiche,
      modifierChamp,
      enregistrerFormulaire,
      quitterVue,
      supprimerSelection,
      supprimerFicheAffichee,
      supprimerDepuisMenu,
      confirmerSuppression,
    }),
    [ouvrirNouvelleFiche, ouvrirModification, ouvrirFiche, modifierChamp, enregistrerFormulaire, quitterVue, supprimerSelection, supprimerFicheAffichee, supprimerDepuisMenu, confirmerSuppression],
  );
}
