// The encrypted backup's state and actions, owned by the root component: the dialog's state
// (`modaleSauvegarde`), its submit (`traiterModaleSauvegarde`) and the restore file field's change
// handler (`choisirFichierSauvegarde`). The passphrase lives only in that state: closing the dialog
// drops it.
import { useCallback, useRef, useState, type ChangeEvent } from 'react';
import { lireFichierTexte } from '../store/lecture-fichier';
import type { IssueSauvegarde } from '../store/sauvegarde';
import type { EtatModaleSauvegarde } from './ModaleSauvegarde';

export interface OptionsSauvegardeChiffree {
  /** The settings as the root holds them (`structureCourante`), saved into the backup. */
  structure: unknown;
  /** The unlocked account's `identifiant`; the journal names "proprietaire" without one. */
  utilisateur: string | null | undefined;
  /** A restore brought settings back: the root lays them over the defaults and makes them current. */
  appliquerStructure(structure: Record<string, unknown>): void;
  /** Recounts the records per module once a restore has replaced them. */
  recompterFiches(): unknown;
  /** The settings screen's message line (`messageParametres`). */
  afficherMessage(message: string): void;
}

export interface SauvegardeChiffree {
  modaleSauvegarde: EtatModaleSauvegarde | null;
  enCours: boolean;
  /** "Exporter sauvegarde AES-256-GCM": the dialog in export mode, empty passphrase, no error. */
  ouvrirExportSauvegarde(): void;
  /** "Restaurer sauvegarde": the file field's change handler. */
  choisirFichierSauvegarde(evenement: ChangeEvent<HTMLInputElement>): Promise<void>;
  traiterModaleSauvegarde(): Promise<void>;
  modifierPhraseSauvegarde(phrase: string): void;
  /** "Annuler" and the back chain; ignored while the work runs (a restore cannot be stopped half-way). */
  fermerModaleSauvegarde(): void;
}

export function useSauvegardeChiffree(options: OptionsSauvegardeChiffree): SauvegardeChiffree {
  const [modaleSauvegarde, setModale] = useState<EtatModaleSauvegarde | null>(null);
  const [enCours, setEnCours] = useState(false);
  // A ref, not the state: two clicks in one frame both see `enCours` false.
  const occupe = useRef(false);
  const { structure, utilisateur, appliquerStructure, recompterFiches, afficherMessage } = options;

  const ouvrirExportSauvegarde = useCallback(() => setModale({ mode: 'export', phrase: '', erreur: '' }), []);

  const choisirFichierSauvegarde = useCallback(
    async (evenement: ChangeEvent<HTMLInputElement>) => {
      const champ = evenement.currentTarget;
      const fichier = champ.files?.[0];
      // Emptied so that choosing the same file again fires a change.
      champ.value = '';
      if (!fichier) return;
      try {
        const fichierTexte = await lireFichierTexte(fichier);
        setModale({ mode: 'import', phrase: '', erreur: '', fichierTexte });
      } catch {
        afficherMessage('Lecture du fichier impossible.');
      }
    },
    [afficherMessage],
  );

  const modifierPhraseSauvegarde = useCallback(
    (phrase: string) => setModale((m) => (m === null ? m : { ...m, phrase, erreur: '' })),
    [],
  );

  const fermerModaleSauvegarde = useCallback(() => {
    if (!occupe.current) setModale(null);
  }, []);

  const traiterModaleSauvegarde = useCallback(async () => {
    const modale = modaleSauvegarde;
    if (modale === null || occupe.current) return;
    occupe.current = true;
    setEnCours(true);
    try {
      // The backup's code loads with its first use: it is not on the start-up path.
      const [{ MESSAGE_RESTAURATION_IMPOSSIBLE, restaurerSauvegardeChiffree }, { utilisateurActeur }, { exporterSauvegardeChiffree }] =
        await Promise.all([import('../store/sauvegarde'), import('../store/journal'), import('./sauvegarde-fichier')]);
      let issue: IssueSauvegarde;
      if (modale.mode === 'export') {
        issue = await exporterSauvegardeChiffree(structure, modale.phrase);
      } else {
        issue = await restaurerSauvegardeChiffree(modale.fichierTexte, modale.phrase, utilisateurActeur(utilisateur));
        if (issue.fermer) {
          try {
            if (issue.structure) appliquerStructure(issue.structure);
            await recompterFiches();
          } catch {
            issue = { fermer: false, erreur: MESSAGE_RESTAURATION_IMPOSSIBLE };
          }
        }
      }
      if (issue.fermer) {
        setModale(null);
        afficherMessage(issue.message);
      } else {
        const { erreur } = issue;
        setModale((m) => (m === null ? m : { ...m, erreur }));
      }
    } finally {
      occupe.current = false;
      setEnCours(false);
    }
  }, [modaleSauvegarde, structure, utilisateur, appliquerStructure, recompterFiches, afficherMessage]);

  return {
    modaleSauvegarde,
    enCours,
    ouvrirExportSauvegarde,
    choisirFichierSauvegarde,
    traiterModaleSauvegarde,
    modifierPhraseSauvegarde,
    fermerModaleSauvegarde,
  };
}
