// What the record screen puts into an A4 document: a record's sheet, a list report of records, or
// the module's blank paper form; their titles and file names. Pure: the screen passes today's date,
// the settings and the preferences in.
import { documentFicheVierge } from '../documents/ficheVierge';
import type { DocumentA4, PaireFiche, StructureOrganisation, TypeDocumentA4 } from '../documents/modele';
import {
  alignementEffectif,
  geometrieA4,
  libelleOrientation,
  LIGNE_ENTETE,
  type AlignementCellule,
  type Orientation,
  type PreferencesAlignement,
} from '../documents/preferences';
import { optimiserLibellesChamps } from '../forms/etiquettes';
import { montantEnLettres } from '../forms/lettres';
import { formaterMontant, lireNombre } from '../forms/monnaie';
import { estChampMontant, formaterValeur } from '../forms/valeurs';
import type { DefinitionChamp, DefinitionModule, ValeursFiche } from '../modules/types';

// Words of a document that settles money: matched anywhere in the text ("indemnit" covers
// "indemnité" and "indemnités").
const MOTS_MONETAIRES = [
  'contrat', 'reçu', 'recu', 'quittance', 'facture', 'vente', 'versement', 'caisse', 'encaissement',
  'paiement', 'paie', 'bulletin', 'cotisation', 'loyer', 'acompte', 'solde', 'décharge', 'decharge',
  'indemnit', 'contribution', 'honoraire', 'devis', 'commande', 'règlement', 'reglement',
];

export function estDocumentMonetaire(texte: string, texte2: string): boolean {
  const t = `${texte ?? ''} ${texte2 ?? ''}`.toLowerCase();
  return MOTS_MONETAIRES.some((m) => t.includes(m));
}

/** Money fields looked at first for the amount in words, in this order, where the module has them. */
const MONTANTS_PRIORITAIRES = ['montant_verse', 'montant_attendu'];
/** A value longer than this takes a box across the whole width of the sheet. */
const VALEUR_LONGUE = 48;

interface ContexteDocument {
  structure: StructureOrganisation;
  devise: string;
  alignements: PreferencesAlignement;
  /** Today, "JJ/MM/AAAA". */
  dateDocument: string;
}

const champDe = (config: Pick<DefinitionModule, 'champs'>, cle: string): DefinitionChamp =>
  config.champs.find((c) => c.cle === cle) ?? { cle, libelle: cle, type: 'texte' };

const estMontant = (c: Pick<DefinitionChamp, 'cle' | 'type'>) => estChampMontant(c.cle, c.type);

/** The six list columns; in landscape, the other fields that are no long text follow, up to the page's room. */
export function colonnesDocument(config: Pick<DefinitionModule, 'colonnes' | 'champs'>, orientation: Orientation): DefinitionChamp[] {
  const { maxColonnes } = geometrieA4(orientation);
  const colonnes = config.colonnes.map((cle) => champDe(config, cle));
  if (orientation === 'landscape') {
    for (const champ of config.champs) {
      if (colonnes.length >= maxColonnes) break;
      if (champ.type !== 'textarea' && !config.colonnes.includes(champ.cle)) colonnes.push(champ);
    }
  }
  return colonnes.slice(0, maxColonnes);
}

/** The first amount above 0 among the module's money fields, `montant_verse` and `montant_attendu` first. */
function montantPourLettres(config: Pick<DefinitionModule, 'champs'>, fiche: ValeursFiche): number | null {
  const montants = config.champs.filter(estMontant);
  const ordre = [
    ...MONTANTS_PRIORITAIRES.flatMap((cle) => montants.filter((c) => c.cle === cle)),
    ...montants.filter((c) => !MONTANTS_PRIORITAIRES.includes(c.cle)),
  ];
  for (const champ of ordre) {
    const n = lireNombre(fiche[champ.cle]);
    if (n > 0) return n;
  }
  return null;
}

function libellesCourts(config: Pick<DefinitionModule, 'champs'>, devise: string): (c: DefinitionChamp) => string {
  const etiquettes = optimiserLibellesChamps(config.champs, devise);
  return (c) => etiquettes[c.cle]?.label || c.libelle;
}

function documentFiche(config: DefinitionModule, fiche: ValeursFiche, titre: string, orientation: Orientation, ctx: ContexteDocument): DocumentA4 {
  const libelle = libellesCourts(config, ctx.devise);
  const pairesFiche: PaireFiche[] = config.champs.map((c) => {
    const valeur = formaterValeur(c, fiche[c.cle], ctx.devise);
    return { libelle: libelle(c), valeur, estMontant: estMontant(c), pleineLargeur: c.type === 'textarea' || valeur.length > VALEUR_LONGUE };
  });
  const montant = estDocumentMonetaire(`${config.objetCentral} ${titre}`, config.table) ? montantPourLettres(config, fiche) : null;
  return {
    titre,
    sousTitre: `${config.nom} — Document officiel ${libelleOrientation(orientation)}`,
    reference: referenceDocument(config, fiche),
    dateDocument: ctx.dateDocument,
    structure: ctx.structure,
    pairesFiche,
    ...(montant !== null ? { mentionSommeEnLettres: montantEnLettres(montant, ctx.devise) } : {}),
    entetes: [],
    lignes: [],
    signable: true,
    orientation,
    typeDocument: 'fiche',
  };
}

/** The record's first-column value, else the first 8 characters of its id. */
function referenceDocument(config: Pick<DefinitionModule, 'colonnes'>, fiche: ValeursFiche): string {
  const v = fiche[config.colonnes[0]];
  const texte = v === null || v === undefined || typeof v === 'object' ? '' : String(v).trim();
  return texte !== '' ? texte : String(fiche.id ?? '').slice(0, 8);
}

function documentListe(
  config: DefinitionModule,
  fiches: readonly ValeursFiche[],
  titre: string,
  orientation: Orientation,
  ctx: ContexteDocument,
): DocumentA4 {
  const colonnes = colonnesDocument(config, orientation);
  const libelle = libellesCourts(config, ctx.devise);
  const alignementsEntetes: AlignementCellule[] = colonnes.map((c) => alignementEffectif(ctx.alignements, LIGNE_ENTETE, c.cle, c.type));
  const montants = colonnes.map(estMontant);
  const ligneTotaux =
    fiches.length > 0 && montants.some(Boolean)
      ? colonnes.map((c, j) => {
          if (j === 0) return `TOTAL (${fiches.length})`;
          if (!montants[j]) return '';
          return formaterMontant(fiches.reduce((s, f) => s + lireNombre(f[c.cle]), 0), ctx.devise);
        })
      : undefined;
  return {
    titre,
    ...(fiches.length === 1 ? { reference: referenceDocument(config, fiches[0]) } : {}),
    dateDocument: ctx.dateDocument,
    structure: ctx.structure,
    entetes: colonnes.map(libelle),
    lignes: fiches.map((f) => colonnes.map((c) => formaterValeur(c, f[c.cle], ctx.devise))),
    ...(ligneTotaux ? { ligneTotaux } : {}),
    alignements: alignementsEntetes.map((a) => a.h ?? 'left'),
    alignementsEntetes,
    alignementsCellules: fiches.map((f) => colonnes.map((c) => alignementEffectif(ctx.alignements, String(f.id ?? ''), c.cle, c.type))),
    densiteTableau: ctx.alignements.densiteGlobale,
    signable: true,
    orientation,
    typeDocument: 'liste',
  };
}

export function construireDocumentModule(
  config: DefinitionModule,
  fiches: readonly ValeursFiche[],
  titre: string,
  orientation: Orientation,
  type: TypeDocumentA4,
  ctx: ContexteDocument,
): DocumentA4 {
  if (type === 'vierge') return { ...documentFicheVierge(config, ctx.structure, orientation), dateDocument: ctx.dateDocument };
  if (type === 'fiche' && fiches.length === 1) return documentFiche(config, fiches[0], titre, orientation, ctx);
  return documentListe(config, fiches, titre, orientation, ctx);
}

// ---- Titles and file names ----------------------------------------------------------------------

export const titreListe = (config: Pick<DefinitionModule, 'nom'>) => `État — ${config.nom}`;
export const titreSelection = (config: Pick<DefinitionModule, 'nom'>, nombre: number) => `${config.nom} — Sélection (${nombre})`;
export const titreFicheVierge = (config: Pick<DefinitionModule, 'nom'>) => `Fiche de saisie vierge — ${config.nom}`;
export const titreFiche = (config: Pick<DefinitionModule, 'objetCentral'>) => config.objetCentral;

const racineNom = (moduleId: string, type: TypeDocumentA4) => (type === 'vierge' ? `fiche-vierge-${moduleId}` : moduleId);

/** The viewer's file name: "module2-landscape.pdf", "fiche-vierge-module1-portrait.pdf". */
export const nomApercuPdf = (moduleId: string, type: TypeDocumentA4, orientation: Orientation) =>
  `${racineNom(moduleId, type)}-${orientation}.pdf`;

/** A saved PDF's name, unique to the millisecond: "module1-portrait-1765540800000.pdf". */
export const nomFichierPdfModule = (moduleId: string, type: TypeDocumentA4, orientation: Orientation, ms: number) =>
  `${racineNom(moduleId, type)}-${orientation}-${ms}.pdf`;
