// PROVISOIRE — stand-ins for helpers other branches are writing (list memory, alignment preferences,
// icons). Each is replaced by the real one at merge; this file must not survive the merge.
import { imageIconeLocale } from '../../forms/iconeLocale';
import type { SensTri } from './filtre-tri';

export const imageIcone = imageIconeLocale;

export interface MemoireListe {
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: SensTri;
  scrollY: number;
}

const memoires = new Map<string, MemoireListe>();
export function memoriserEtatEcran(moduleId: string, memoire: MemoireListe): void {
  memoires.set(moduleId, { ...memoire });
}
export function lireEtatEcran(moduleId: string): MemoireListe | null {
  const m = memoires.get(moduleId);
  return m ? { ...m } : null;
}

export type Densite = 'compact' | 'normal' | 'confort';
export interface AlignementCellule {
  h?: 'left' | 'center' | 'right';
  v?: 'top' | 'middle' | 'bottom';
  pad?: Densite;
}
export interface PreferencesAlignement {
  densiteGlobale: Densite;
  colonnes: Record<string, AlignementCellule>;
  cellules: Record<string, AlignementCellule>;
}
export const margesCelluleCss: Record<Densite, string> = {
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
};
export function lireAlignementsModule(_moduleId: string): PreferencesAlignement {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}
export function alignementParDefaut(cle: string, type: string): 'left' | 'center' | 'right' {
  const k = cle.toLowerCase();
  if (['montant', 'entier', 'decimal'].includes(type) || /montant|prix|total|reste|solde|tarif|cout|frais|cotisation/.test(k)) {
    return 'right';
  }
  if (type === 'date' || type === 'statut' || /^(code|ref|num)|date|statut|etat/.test(k)) return 'center';
  return 'left';
}
export function alignementEffectif(
  prefs: PreferencesAlignement,
  ligneId: string,
  cle: string,
  type: string,
): Required<AlignementCellule> {
  const cellule = prefs.cellules[`${ligneId}::${cle}`] ?? {};
  const colonne = prefs.colonnes[cle] ?? {};
  return {
    h: cellule.h ?? colonne.h ?? alignementParDefaut(cle, type),
    v: cellule.v ?? colonne.v ?? 'middle',
    pad: cellule.pad ?? colonne.pad ?? prefs.densiteGlobale ?? 'normal',
  };
}
