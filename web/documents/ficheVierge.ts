// The blank form of a module: a paper register for writing records by hand in the field, typed into
// the application later. An ordinary A4 document, shown, printed and saved like any other.
import { dateDuJour } from '../forms/dates';
import type { DefinitionModule } from '../modules/types';
import type { DocumentA4, StructureOrganisation } from './modele';
import { geometrieA4, orientationDuType, type Orientation } from './preferences';

const SOUS_TITRE_FICHE_VIERGE = "Registre papier de terrain à reporter sans doublon dans l'application";
/** Ticked once the line has been typed into the application. */
const CASE_REPORTEE = '[ ]';

export function documentFicheVierge(
  module: Pick<DefinitionModule, 'nom' | 'champs'>,
  structure: StructureOrganisation,
  orientation?: Orientation,
): DocumentA4 {
  const o: Orientation = orientation ?? orientationDuType('vierge');
  const g = geometrieA4(o);
  const champs = module.champs.filter((c) => c.type !== 'calcule').slice(0, g.maxChampsVierge);
  const nombreLignes = o === 'landscape' ? 10 : 12;
  return {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    sousTitre: SOUS_TITRE_FICHE_VIERGE,
    dateDocument: dateDuJour(),
    structure,
    orientation: o,
    typeDocument: 'vierge',
    entetes: ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'],
    lignes: Array.from({ length: nombreLignes }, (_, i) => [String(i + 1), ...champs.map(() => ''), CASE_REPORTEE, '']),
    signable: false,
  };
}
