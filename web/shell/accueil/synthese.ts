// The synthesis report: one line per module with its record count and its key figures, as an A4
// document for the shell's viewer. Training records count nowhere; samples count, but the figures
// leave them out as soon as one real record exists, so a club's first real entries are not drowned
// by the demonstration data.
import type { DocumentA4, StructureOrganisation } from '../../documents/modele';
import type { Orientation } from '../../documents/preferences';
import { dateDuJour } from '../../forms/dates';
import { formaterMontant } from '../../forms/monnaie';
import { identiteApplication } from '../../identite';
import { modulesMetier } from '../../modules/definitions';
import type { DefinitionModule, Indicateur, ValeursFiche } from '../../modules/types';
import { lireFichesModule } from '../../store/lecture-module';
import type { DocumentShell } from '../document-shell';
import { estObjet } from '../../valeurs';

const NOM_BASE_SYNTHESE = `Synthese-${identiteApplication.prefixeHwid.toLowerCase()}`;
const SANS_FIGURE = '—';

const estLigne = (v: unknown): v is ValeursFiche => estObjet(v);

/** The rows that count: objects only (a snapshot comes from another device), training rows left out. */
function lignesComptees(lignes: unknown): ValeursFiche[] {
  return Array.isArray(lignes) ? lignes.filter(estLigne).filter((l) => l.est_formation !== true) : [];
}

/** The rows the figures are computed over: the real ones when there is one, else all (samples only). */
function baseIndicateurs(lignes: readonly ValeursFiche[]): readonly ValeursFiche[] {
  const reelles = lignes.filter((l) => l.est_exemple !== true);
  return reelles.length > 0 ? reelles : lignes;
}

function valeurIndicateur(indicateur: Indicateur, base: readonly ValeursFiche[], devise: string): string {
  const valeur = indicateur.formule(base);
  if (indicateur.estMontant) return formaterMontant(valeur, devise);
  return indicateur.unite ? `${valeur} ${indicateur.unite}` : String(valeur);
}

/** "Libellé : valeur" for each figure, joined by " · "; "—" for a module without figures. */
export function figuresModule(module: Pick<DefinitionModule, 'indicateurs'>, lignes: readonly ValeursFiche[], devise: string): string {
  if (module.indicateurs.length === 0) return SANS_FIGURE;
  const base = baseIndicateurs(lignes);
  return module.indicateurs.map((i) => `${i.libelle} : ${valeurIndicateur(i, base, devise)}`).join(' · ');
}

/** The table's lines (module, object, count, figures) and the total of the counts. */
export function lignesSynthese(
  modules: readonly DefinitionModule[],
  lignesDeTable: (table: string) => unknown,
  devise: string,
): { lignes: string[][]; total: number } {
  let total = 0;
  const lignes = modules.map((module) => {
    const comptees = lignesComptees(lignesDeTable(module.table));
    total += comptees.length;
    return [module.nom, module.objetCentral, String(comptees.length), figuresModule(module, comptees, devise)];
  });
  return { lignes, total };
}

interface DonneesSynthese {
  structure: StructureOrganisation;
  lignes: string[][];
  total: number;
  /** A collaborator's device: the figures come from the host's snapshot. */
  modeSecondaire: boolean;
}

export function optionsSynthese(d: DonneesSynthese, orientation: Orientation, date = dateDuJour()): DocumentA4 {
  const { nom, version, prefixeHwid } = identiteApplication;
  return {
    titre: `Rapport de synthèse — ${d.structure.nomOrganisme}`,
    sousTitre: `${nom} (v ${version})`,
    reference: `SYN-${prefixeHwid}`,
    dateDocument: date,
    structure: d.structure,
    pairesFiche: [
      { libelle: 'Entreprise / Structure', valeur: d.structure.nomOrganisme },
      { libelle: 'Appareil', valeur: d.modeSecondaire ? 'Équipe Wi-Fi' : 'Local' },
      { libelle: 'Total enregistrements', valeur: `${d.total} dossier(s)` },
    ],
    entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
    lignes: d.lignes,
    ligneTotaux: ['TOTAL GÉNÉRAL', '', String(d.total), ''],
    alignements: ['left', 'left', 'right', 'left'],
    // The figures hold several amounts each: they get the room the names leave, as on screen.
    largeursColonnes: ['22%', '17%', 'auto', '*'],
    signable: true,
    orientation,
  };
}

interface SourceSynthese {
  structure: StructureOrganisation;
  modeSecondaire: boolean;
  /** The host's tables on a collaborator's device (table name → rows); the local database otherwise. */
  tablesSnapshot?: Readonly<Record<string, unknown>> | null;
}

/** Reads the rows and gives the report as the shell's viewer shows it: portrait first. */
export async function documentSynthese(source: SourceSynthese): Promise<DocumentShell> {
  let lignesDeTable: (table: string) => unknown;
  if (source.modeSecondaire) {
    const tables = source.tablesSnapshot ?? {};
    lignesDeTable = (table) => (Object.prototype.hasOwnProperty.call(tables, table) ? tables[table] : undefined);
  } else {
    const locales = await Promise.all(modulesMetier.map((m) => lireFichesModule(m.table, false)));
    lignesDeTable = (table) => locales[modulesMetier.findIndex((m) => m.table === table)];
  }
  const { lignes, total } = lignesSynthese(modulesMetier, lignesDeTable, source.structure.devise);
  const donnees: DonneesSynthese = { structure: source.structure, lignes, total, modeSecondaire: source.modeSecondaire };
  return {
    nomBaseFichier: NOM_BASE_SYNTHESE,
    orientation: 'portrait',
    construireOptions: (orientation) => optionsSynthese(donnees, orientation),
  };
}
