// The journal screen's texts and its A4 report, from the entries shown and the last verification.
import type { DocumentA4, StructureOrganisation } from '../../documents/modele';
import type { Orientation } from '../../documents/preferences';
import { identiteApplication } from '../../identite';
import type { ResultatVerification } from '../../store/journal';
import type { EntreeJournal } from '../../store/types';

const ENTETES_RAPPORT_JOURNAL = ['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256'];

export function texteVerification(r: ResultatVerification): string {
  return r.intact ? `Chaîne SHA-256 intacte (${r.total} entrées).` : `Anomalie détectée à l'index ${r.anomalieIndex ?? 0}.`;
}

/**
 * A stored field as text. Entries come from the local database, which anyone with the device can
 * edit: a field made a number or an object must still display, not break the screen.
 */
export function champTexte(valeur: unknown): string {
  if (typeof valeur === 'string') return valeur;
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur !== 'object') return String(valeur);
  try {
    // A stored value may be cyclic (structured clone keeps cycles) or hold a BigInt.
    return JSON.stringify(valeur) ?? '';
  } catch {
    return Object.prototype.toString.call(valeur);
  }
}

/** "2026-03-14T09:05:07.123Z" → "2026-03-14 09:05:07" (UTC, as stored). */
export function heureJournal(horodatage: unknown): string {
  return champTexte(horodatage).replace('T', ' ').slice(0, 19);
}

/** The report's options for an orientation: the entries in the screen's order, newest first. */
export function optionsRapportJournal(
  entrees: readonly EntreeJournal[],
  verification: string,
  structure: StructureOrganisation,
  orientation: Orientation,
  aujourdhui: string,
): DocumentA4 {
  return {
    titre: "Journal d'audit chaîné SHA-256",
    sousTitre: verification !== '' ? verification : `${entrees.length} opération(s) horodatées et scellées`,
    reference: `AUD-${identiteApplication.prefixeHwid}`,
    dateDocument: aujourdhui,
    structure,
    entetes: [...ENTETES_RAPPORT_JOURNAL],
    lignes: entrees.map((e) => [
      heureJournal(e.horodatage),
      champTexte(e.utilisateur),
      champTexte(e.action),
      champTexte(e.cible),
      champTexte(e.hash_courant).slice(0, 16),
    ]),
    alignements: ['left', 'left', 'left', 'left', 'left'],
    signable: true,
    orientation,
  };
}

/** "Journal-Audit-SHA256-vln": the viewer adds the orientation and ".pdf". */
export function nomBaseFichierJournal(): string {
  return `Journal-Audit-SHA256-${identiteApplication.prefixeHwid.toLowerCase()}`;
}
