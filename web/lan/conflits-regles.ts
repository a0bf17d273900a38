// The rules of the conflict dialog and of a package conflict's resolution: what the dialog shows for
// two versions of one record, and the row that settles the conflict. Pure functions.
import { modulesMetier, type DefinitionModule } from '../modules/definitions';
import { estLigneAbsente, ligneStockeeDuConflit } from '../store/cotes-conflit';
import { lireVersion } from '../store/externe';
import { ligneAStocker, type ConflitSync } from '../store/paquet-sync';

export type ChoixConflit = 'local' | 'distant';

export const TEXTES_CONFLITS = {
  etiquette: 'Résolution de conflit de synchronisation',
  explication:
    "Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez la version à conserver : aucune donnée n'est écrasée silencieusement.",
  sourceWifi: 'Conflit Wi-Fi (HTTP 409)',
  sourcePaquet: 'Conflit paquet local (.json)',
  reporter: 'Reporter',
  prendreDistant: 'Prendre la version distante',
  garderLocal: 'Garder ma version locale',
  echec: "La résolution n'a pas pu être enregistrée : le conflit reste en attente.",
  deplace:
    'Cette fiche a encore changé pendant votre choix : la version enregistrée maintenant est affichée, choisissez à nouveau.',
  supprimeeLocale: 'Ma version locale : fiche supprimée sur cet appareil',
  supprimeeDistante: "Version distante : fiche supprimée sur l'autre appareil",
} as const;

const deux = (n: number) => String(n).padStart(2, '0');

/** "12/03/2026 à 10:15" in local time; null for a text that is not a time. */
function dateHeure(iso: string | undefined): string | null {
  const t = iso === undefined ? NaN : Date.parse(iso);
  if (!Number.isFinite(t)) return null;
  const d = new Date(t);
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} à ${deux(d.getHours())}:${deux(d.getMinutes())}`;
}

/**
 * What the dialog says of a side that is a deletion: on which device, by whom and when as far as
 * known. Null when neither side is one.
 */
export function texteSuppression(conflit: ConflitSync): string | null {
  const locale = estLigneAbsente(conflit.local);
  if (!locale && !estLigneAbsente(conflit.distant)) return null;
  const par = conflit.supprime?.deleted_by ? ` par ${conflit.supprime.deleted_by}` : '';
  const quand = dateHeure(conflit.supprime?.deleted_at);
  return `${locale ? TEXTES_CONFLITS.supprimeeLocale : TEXTES_CONFLITS.supprimeeDistante}${par}${quand ? ` le ${quand}` : ''}.`;
}

/** A version column's head: its version, or that it is a deletion. */
export function enteteVersion(debut: string, ligne: Readonly<Record<string, unknown>>): string {
  return `${debut} (${estLigneAbsente(ligne) ? 'supprimée' : `v${versionDe(ligne)}`})`;
}

/** Fields that say how a row was written, never what it holds: neither compared nor shown. */
const CHAMPS_TECHNIQUES: ReadonlySet<string> = new Set([
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
]);

/** "Conflit de synchronisation (1 restant)", "(2 restants)". */
export function titreConflits(nombre: number): string {
  return `Conflit de synchronisation (${nombre} restant${nombre > 1 ? 's' : ''})`;
}

export const libelleSource = (source: ConflitSync['source']): string =>
  source === 'wifi' ? TEXTES_CONFLITS.sourceWifi : TEXTES_CONFLITS.sourcePaquet;

export const moduleDeTable = (table: string): DefinitionModule | undefined => modulesMetier.find((m) => m.table === table);

/** A row's version as the dialog and the resolution count it: 1 when absent or unreadable. */
export const versionDe = (ligne: Readonly<Record<string, unknown>>): number => lireVersion(ligne.version_enregistrement) || 1;

/** A field's value as the dialog shows it; "—" when the side lacks it or holds null. */
export function texteValeur(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '—';
  if (typeof valeur === 'object') return JSON.stringify(valeur);
  return String(valeur);
}

interface LigneComparaison {
  cle: string;
  libelle: string;
  local: string;
  distant: string;
  differe: boolean;
}

/**
 * One row per field: the local record's keys in their order, then the other's keys not yet listed,
 * technical fields left out; labels from the module's fields (the key itself otherwise).
 */
export function lignesComparaison(conflit: ConflitSync, module: DefinitionModule | undefined): LigneComparaison[] {
  const cles = [...new Set([...Object.keys(conflit.local), ...Object.keys(conflit.distant)])].filter(
    (c) => !CHAMPS_TECHNIQUES.has(c),
  );
  return cles.map((cle) => {
    const local = texteValeur(conflit.local[cle]);
    const distant = texteValeur(conflit.distant[cle]);
    const libelle = module?.champs.find((c) => c.cle === cle)?.libelle ?? cle;
    return { cle, libelle, local, distant, differe: local !== distant };
  });
}

/**
 * The row that settles a conflict on this device: the chosen record with a version one above the
 * greater of the two, a new op_uuid and `modifie_le` now, so that the next exchange carries it as
 * the newer row. A form's values (the local side when the stored row is the other) are laid over the
 * stored row, which keeps its creation time and the fields the form does not hold. The stored row's
 * training and sample flags hold as an import keeps them: the flags are not shown in the dialog, so
 * the other side's cannot change them unseen. Null when the chosen side is a record no longer stored
 * (its deletion stands).
 */
export function ligneResolue(
  conflit: ConflitSync,
  choix: ChoixConflit,
  opUuid: string,
  maintenant: string,
): { ligne: (Record<string, unknown> & { id: string }) | null; version: number } {
  const version = Math.max(versionDe(conflit.local), versionDe(conflit.distant)) + 1;
  const choisie = choix === 'local' ? conflit.local : conflit.distant;
  if (estLigneAbsente(choisie)) return { ligne: null, version };
  const stockee = ligneStockeeDuConflit(conflit);
  const dessous = conflit.stockee === 'distant' && choix === 'local' ? stockee : {};
  const ligne = ligneAStocker(
    { ...dessous, ...choisie, id: conflit.id, version_enregistrement: version, op_uuid: opUuid, modifie_le: maintenant },
    stockee,
  );
  // A form kept over a deletion brings back a record no stored row dates: it is created now.
  if (typeof ligne.cree_le !== 'string' || ligne.cree_le === '') ligne.cree_le = maintenant;
  return { ligne, version };
}

/** The Équipe screen's message after a package conflict is settled. */
export function messageResolution(id: string, choix: ChoixConflit): string {
  const issue = choix === 'local' ? 'version locale conservée' : 'version distante appliquée';
  return `Conflit résolu sur ${id.slice(0, 10)} (${issue}).`;
}
