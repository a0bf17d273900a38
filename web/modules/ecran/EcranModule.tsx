// The one screen that shows the records of any module: its list here; the form, the record sheet,
// the documents and the alignment mode take their places in the same section.
import { useCallback, useDeferredValue, useEffect, useMemo, useReducer, useRef } from 'react';
import { lireAlignementsModule } from '../../documents/preferences';
import { DEVISE_PAR_DEFAUT } from '../../forms/monnaie';
import { lireEtatEcran, memoriserEtatEcran, type MemoireListe } from '../../shell/memoire-liste';
import { droitsDuRole } from '../../team/roles';
import type { DefinitionModule, IdModule } from '../types';
import { lireFichesEcran, litTablesExternes, type TablesExternes } from './chargement';
import { etatEntree, reduireEcran, type ActionEcran, type EtatEcranModule, type VueModule } from './etat-ecran';
import { fichesFiltrees } from './filtre-tri';
import { MessageInfo } from './MessageInfo';
import { TeteListe } from './TeteListe';
import { useModeTelephone } from './useModeTelephone';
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
  onDonneesModifiees?: () => void;
  onDirtyChange?: (modifie: boolean) => void;
  onVueChange?: (vue: VueModule, titre: string) => void;
  onEntrainerFormulaire?: (moduleId: IdModule) => void;
}

const actionEntree = (config: DefinitionModule, modeFormation: boolean): Extract<ActionEcran, { type: 'entrer' }> => ({
  type: 'entrer',
  moduleId: config.id,
  modeFormation,
  triDefaut: config.triDefaut,
  memoire: lireEtatEcran(config.id),
  alignements: lireAlignementsModule(config.id),
});

export function EcranModule({ config, role, devise, modeFormation, tablesExternes }: ProprietesEcranModule) {
  const [etat, dispatch] = useReducer(reduireEcran, undefined, () => etatEntree(actionEntree(config, modeFormation)));
  // Entering another module (or mode) starts the screen again before anything of the old one is
  // drawn under the new name.
  if (etat.moduleId !== config.id || etat.modeFormation !== modeFormation) {
    dispatch(actionEntree(config, modeFormation));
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

  useEffect(() => {
    void chargerFiches();
  }, [chargerFiches]);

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

  return (
    <section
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
          dispatch={dispatch}
        />
      )}
      {etat.message !== '' && <MessageInfo message={etat.message} onFermer={() => dispatch({ type: 'fermerMessage' })} />}
      {etat.vue === 'liste' && (
        <VueListe
          config={config}
          etat={etat}
          affichees={affichees}
          devise={deviseAffichee}
          telephone={telephone}
          dispatch={dispatch}
        />
      )}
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

  useEffect(() => {
    if (!defilementARestaurer || chargement || vue !== 'liste') return;
    const image = requestAnimationFrame(() => {
      window.scrollTo({ top: scrollY, left: 0, behavior: 'instant' });
      defilementVu.current = window.scrollY;
      dispatch({ type: 'defilementRestaure' });
    });
    return () => cancelAnimationFrame(image);
  }, [defilementARestaurer, chargement, vue, scrollY, dispatch]);
}
