// The record screen's document, CSV, WhatsApp and alignment actions, wired to its state: each one
// builds from the rules, calls a service and puts the answer where the user reads it (the preview's
// status line while it is open, else the information card).
import { useCallback, useMemo, useRef } from 'react';
import type { StructureOrganisation, TypeDocumentA4 } from '../documents/modele';
import {
  enregistrerAlignementsModule,
  memoriserOrientation,
  reinitialiserAlignements,
  type Orientation,
} from '../documents/preferences';
import { dateDuJour } from '../forms/dates';
import type { DefinitionModule, ValeursFiche } from '../modules/types';
import { appliquerChoix, cibleDe, type ChoixAlignement } from './alignement';
import type { FicheListe } from './chargement';
import {
  construireDocumentModule,
  nomFichierPdfModule,
  titreFiche,
  titreFicheVierge,
  titreListe,
  titreSelection,
} from './document-module';
import type { ActionEcran, EtatEcranModule } from './etat-ecran';
import {
  exporterCsv,
  exporterPdfModule,
  importerCsv,
  imprimerDocumentModule,
  partagerFicheWhatsApp,
  type ResultatEcriture,
} from './services-documents';

interface EntreesDocuments {
  config: DefinitionModule;
  etat: EtatEcranModule;
  dispatch: (action: ActionEcran) => void;
  affichees: readonly FicheListe[];
  structure: StructureOrganisation;
  devise: string;
  peutEcrire: boolean;
  /** The one write path of a new record (no base version). */
  ecrireFiche: (fiche: Record<string, unknown>) => Promise<ResultatEcriture>;
  chargerFiches: () => Promise<void>;
  onDonneesModifiees?: () => void;
}

const idDe = (f: ValeursFiche) => String(f.id ?? '');

/** The records of `ids` among `fiches`, in the order of `ids`. */
function fichesDesIds(fiches: readonly FicheListe[], ids: readonly string[]): FicheListe[] {
  const parId = new Map(fiches.map((f) => [idDe(f), f]));
  return ids.flatMap((id) => {
    const fiche = parId.get(id);
    return fiche ? [fiche] : [];
  });
}

export function useDocumentsModule(e: EntreesDocuments) {
  // The latest inputs, read by the actions when they run: an action started before a reload (a
  // PDF, an import) still reports into the screen as it is then.
  const courant = useRef(e);
  courant.current = e;
  const importEnCours = useRef(false);

  const document = useCallback((fiches: readonly ValeursFiche[], titre: string, orientation: Orientation, type: TypeDocumentA4) => {
    const { config, structure, devise, etat } = courant.current;
    return construireDocumentModule(config, fiches, titre, orientation, type, {
      structure,
      devise,
      alignements: etat.alignements,
      dateDocument: dateDuJour(),
    });
  }, []);

  const ouvrir = useCallback((titre: string, cibles: readonly FicheListe[], typeDocument: TypeDocumentA4) => {
    const { dispatch, etat } = courant.current;
    dispatch({ type: 'ouvrirApercu', apercu: { titre, cibles: cibles.map(idDe), typeDocument, orientation: etat.orientations[typeDocument] } });
  }, []);

  const selectionMontree = useCallback(() => {
    const { affichees, etat } = courant.current;
    const choisis = new Set(etat.selection);
    return affichees.filter((f) => choisis.has(idDe(f)));
  }, []);

  const imprimer = useCallback(
    async (fiches: readonly ValeursFiche[], titre: string, orientation: Orientation, type: TypeDocumentA4) => {
      const message = await imprimerDocumentModule(document(fiches, titre, orientation, type));
      courant.current.dispatch({ type: 'resultatDocument', message });
    },
    [document],
  );

  const actions = useMemo(
    () => ({
      ouvrirApercuListe: () => ouvrir(titreListe(courant.current.config), courant.current.affichees, 'liste'),
      ouvrirApercuSelection: () => {
        const choisies = selectionMontree();
        ouvrir(titreSelection(courant.current.config, choisies.length), choisies, 'liste');
      },
      imprimerSelection: () => {
        const choisies = selectionMontree();
        const { config, etat } = courant.current;
        void imprimer(choisies, titreSelection(config, choisies.length), etat.orientations.liste, 'liste');
      },
      ouvrirFicheVierge: () => ouvrir(titreFicheVierge(courant.current.config), [], 'vierge'),
      ouvrirApercuFiche: (fiche: FicheListe) => ouvrir(titreFiche(courant.current.config), [fiche], 'fiche'),
      imprimerFiche: (fiche: FicheListe) => {
        const { config, etat } = courant.current;
        void imprimer([fiche], titreFiche(config), etat.orientations.fiche, 'fiche');
      },
      changerOrientation: (typeDocument: TypeDocumentA4, orientation: Orientation) => {
        memoriserOrientation(typeDocument, orientation);
        courant.current.dispatch({ type: 'orientationChangee', typeDocument, orientation });
      },
      exporterCsv: async () => {
        const { config, affichees, dispatch } = courant.current;
        dispatch({ type: 'fermerOutils' });
        const message = await exporterCsv(config, affichees, dateDuJour());
        if (message !== null) dispatch({ type: 'afficherMessage', message });
      },
      importerCsv: async (fichier: Blob | null | undefined) => {
        // A second file chosen while one is being written would interleave two imports.
        if (!fichier || importEnCours.current) return;
        importEnCours.current = true;
        const { config, dispatch, peutEcrire, ecrireFiche } = courant.current;
        dispatch({ type: 'fermerOutils' });
        try {
          const issue = await importerCsv(fichier, {
            champs: config.champs,
            peutEcrire,
            ecrire: ecrireFiche,
            progression: (faites, total) => dispatch({ type: 'afficherMessage', message: `Import CSV en cours : ${faites} / ${total} ligne(s)…` }),
          });
          if (!issue) return;
          if (issue.recharger) {
            await courant.current.chargerFiches();
            courant.current.onDonneesModifiees?.();
          }
          dispatch({ type: 'afficherMessage', message: issue.message });
        } finally {
          importEnCours.current = false;
        }
      },
      partagerWhatsApp: (fiche: ValeursFiche) => {
        const { config, structure, devise, dispatch } = courant.current;
        dispatch({ type: 'resultatDocument', message: partagerFicheWhatsApp(config, fiche, structure, devise) });
      },
      basculerModeAlignement: () => {
        const { config, affichees, dispatch } = courant.current;
        const premiere = affichees[0] ? cibleDe(config, idDe(affichees[0]), config.colonnes[0], false, 1) : null;
        dispatch({ type: 'basculerModeAlignement', premiere });
      },
      cibler: (ligneId: string, colCle: string, estEntete: boolean, indexLigne: number) => {
        const { config, dispatch } = courant.current;
        dispatch({ type: 'cibler', cible: cibleDe(config, ligneId, colCle, estEntete, indexLigne) });
      },
      appliquerAlignement: (choix: ChoixAlignement) => {
        const { config, etat, dispatch } = courant.current;
        const prefs = appliquerChoix(etat.alignements, etat.cibleAlignement, etat.porteeAlignement, choix);
        if (prefs) dispatch({ type: 'alignementsChanges', alignements: enregistrerAlignementsModule(config.id, prefs) });
      },
      reinitialiserAlignements: () => {
        const { config, dispatch } = courant.current;
        dispatch({ type: 'alignementsChanges', alignements: reinitialiserAlignements(config.id) });
      },
      // The open preview's own buttons.
      fermerApercu: () => courant.current.dispatch({ type: 'fermerApercu' }),
    }),
    [ouvrir, selectionMontree, imprimer],
  );

  /** The open preview's document, rebuilt from the current rows, orientation and alignments. */
  const { etat, config, structure, devise } = e;
  const { apercu, fiches, alignements } = etat;
  const docApercu = useMemo(() => {
    if (!apercu) return null;
    const ctx = { structure, devise, alignements, dateDocument: dateDuJour() };
    return construireDocumentModule(config, fichesDesIds(fiches, apercu.cibles), apercu.titre, apercu.orientation, apercu.typeDocument, ctx);
  }, [apercu, fiches, alignements, config, structure, devise]);

  const actionsApercu = useMemo(() => {
    if (!apercu || !docApercu) return null;
    const enregistrer = async (ouvrirApres: boolean) => {
      const { config } = courant.current;
      const nom = nomFichierPdfModule(config.id, apercu.typeDocument, apercu.orientation, Date.now());
      courant.current.dispatch({ type: 'resultatDocument', message: await exporterPdfModule(docApercu, nom, ouvrirApres) });
    };
    const seule = apercu.cibles.length === 1 ? fichesDesIds(courant.current.etat.fiches, apercu.cibles)[0] : undefined;
    return {
      onTelechargerPdf: () => enregistrer(false),
      onOuvrirExterne: () => enregistrer(true),
      onImprimer: async () => {
        courant.current.dispatch({ type: 'resultatDocument', message: await imprimerDocumentModule(docApercu) });
      },
      onChangerOrientation: (o: Orientation) => actions.changerOrientation(apercu.typeDocument, o),
      onPartager: seule ? () => actions.partagerWhatsApp(seule) : undefined,
    };
  }, [apercu, docApercu, actions]);

  return { actions, docApercu, actionsApercu };
}
