// Saving the organisation settings and importing their images: the record becomes current, is
// stored with its journal entry, and the message box tells the outcome. The root holds the state;
// these services take what they touch as arguments.
import type { StructureOrganisation } from '../../documents/modele';
import { texteErreur } from '../../valeurs';
import { utilisateurActeur } from '../../store/journal';
import { ecrireStructure } from '../../store/parametres';
import type { CleImage } from '../../documents/structure';
import { MESSAGE_IMAGE_IMPOSSIBLE, preparerVisuel, type DecodeurImage } from './visuels';

export const MESSAGE_STRUCTURE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';
export const MESSAGE_VISUEL_IMPORTE = 'Visuel importé et activé pour vos documents A4.';
export const MESSAGE_RETOUR_MANUSCRIT =
  'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

export type CleDrapeauImage = 'afficherLogo' | 'apposerSignature' | 'apposerCachet';

export interface ContexteEnregistrement {
  /** The unlocked account's `identifiant`; the journal names "proprietaire" without one. */
  utilisateur: string | null | undefined;
  /** Makes the record the settings the whole application shows (`structureCourante`). */
  appliquerStructure(structure: StructureOrganisation): void;
  /** The settings screen's message box (`messageParametres`). */
  afficherMessage(message: string): void;
  /**
   * One pull-and-publish, so that collaborators receive the new settings without waiting for the
   * next cycle; it returns at once unless the local-network host runs. Absent: nothing to publish.
   */
  tirerEtAppliquerMutations?: () => Promise<unknown>;
}

interface MessagesEnregistrement {
  /** Shown once the record is stored. */
  message?: string;
  /** Shown in place of the default failure text (the image import has its own). */
  messageEchec?: string;
}

/** True when the record was stored; a failure shows its own text, never the success message. */
export async function enregistrerStructure(
  structure: StructureOrganisation,
  contexte: ContexteEnregistrement,
  { message = MESSAGE_STRUCTURE_ENREGISTREE, messageEchec }: MessagesEnregistrement = {},
): Promise<boolean> {
  contexte.appliquerStructure(structure);
  try {
    await ecrireStructure(structure, utilisateurActeur(contexte.utilisateur));
  } catch (e) {
    contexte.afficherMessage(messageEchec ?? `Enregistrement des paramètres impossible : ${texteErreur(e)}`);
    return false;
  }
  contexte.afficherMessage(message);
  if (contexte.tirerEtAppliquerMutations) {
    try {
      await contexte.tirerEtAppliquerMutations();
    } catch {
      // The settings are stored; the host's two-second cycle publishes them at its next turn.
    }
  }
  return true;
}

/**
 * "Importer mon logo" and its two siblings: the file input is emptied at once (so that the same file
 * can be chosen again), the image checked and stored through `enregistrerStructure` with its flag
 * on. `structureCourante` is asked for after the file is read, so fields typed meanwhile are kept.
 * A file refused or unreadable changes nothing.
 */
export async function importerVisuel(
  champImage: CleImage,
  champDrapeau: CleDrapeauImage,
  champFichier: HTMLInputElement,
  structureCourante: () => StructureOrganisation,
  contexte: ContexteEnregistrement,
  decodeur?: DecodeurImage,
): Promise<boolean> {
  const fichier = champFichier.files?.[0];
  champFichier.value = '';
  if (!fichier) return false;
  let dataUrl: string;
  try {
    dataUrl = await preparerVisuel(fichier, decodeur);
  } catch {
    contexte.afficherMessage(MESSAGE_IMAGE_IMPOSSIBLE);
    return false;
  }
  return enregistrerStructure({ ...structureCourante(), [champImage]: dataUrl, [champDrapeau]: true }, contexte, {
    message: MESSAGE_VISUEL_IMPORTE,
    messageEchec: MESSAGE_IMAGE_IMPOSSIBLE,
  });
}
