// Per-device display preferences (theme, form-field height and label gap), kept in local storage
// per device and per account, and the phone test that picks the form metrics' layout. Storage that
// fails (private mode, quota, a browser that forbids it) never throws: reads give the defaults and
// writes are skipped.
import { estObjet } from '../valeurs';

export type Theme = 'clair' | 'sombre';

export interface AffichageFormulaire {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

/** As stored. */
interface ReglagesAffichageFormulaire extends AffichageFormulaire {
  personnaliseParUtilisateur: boolean;
  versionSchema: 2;
}

const CLE_THEME = 'zorvel-theme';
export const CLE_AFFICHAGE_BUREAU = 'zorvel-form-affichage';
export const CLE_AFFICHAGE_TELEPHONE = 'zorvel-form-affichage-android';
const CLASSE_TELEPHONE = 'zorvel-apk-phone';

const affichageFormulaireBureau: Readonly<AffichageFormulaire> = Object.freeze({
  hauteurChampPx: 44,
  espacementLibellePx: 8,
});
const affichageFormulaireTelephone: Readonly<AffichageFormulaire> = Object.freeze({
  hauteurChampPx: 40,
  espacementLibellePx: 2,
});

const HAUTEUR_MIN = 40;
const HAUTEUR_MAX = 56;
const ESPACEMENT_MIN = 2;
const ESPACEMENT_MAX = 16;
/** Widths up to this are phones, whatever the pointer. */
const LARGEUR_TELEPHONE_MAX = 639;
/** A phone held sideways: coarse pointer, at most this wide and this high. */
const PAYSAGE_LARGEUR_MAX = 920;
const PAYSAGE_HAUTEUR_MAX = 500;

// ---- Guarded storage ---------------------------------------------------------------------------

function stockage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function lire(cle: string): string | null {
  try {
    return stockage()?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

function ecrire(cle: string, valeur: string): void {
  try {
    stockage()?.setItem(cle, valeur);
  } catch {
    // Quota or a forbidden storage: the preference holds for this session only.
  }
}

const cleCompte = (cle: string, compteId?: string | null) => (compteId ? `${cle}-${compteId}` : null);

function racine(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

// ---- Theme -------------------------------------------------------------------------------------

const estTheme = (v: unknown): v is Theme => v === 'clair' || v === 'sombre';

/**
 * The device key first, so that every account of a device sees the theme last chosen on it; an
 * account's own key only when the device has none.
 */
export function lireTheme(compteId?: string | null): Theme {
  const appareil = lire(CLE_THEME);
  if (estTheme(appareil)) return appareil;
  const cle = cleCompte(CLE_THEME, compteId);
  const compte = cle ? lire(cle) : null;
  return estTheme(compte) ? compte : 'clair';
}

export function appliquerTheme(theme: Theme, compteId?: string | null): void {
  const t: Theme = theme === 'sombre' ? 'sombre' : 'clair';
  racine()?.setAttribute('data-theme', t);
  ecrire(CLE_THEME, t);
  const cle = cleCompte(CLE_THEME, compteId);
  if (cle) ecrire(cle, t);
}

// ---- Phone test --------------------------------------------------------------------------------

function pointeurGrossier(): boolean {
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia('(pointer: coarse)').matches;
  } catch {
    return false;
  }
}

/** A window at most 639 px wide, or a touch screen held sideways (at most 920 × 500). */
export function estMiseEnPageTelephone(): boolean {
  if (typeof window === 'undefined') return false;
  const doc = typeof document === 'undefined' ? null : document.documentElement;
  const largeur = window.innerWidth || doc?.clientWidth || 1024;
  const hauteur = window.innerHeight || doc?.clientHeight || 800;
  if (largeur <= LARGEUR_TELEPHONE_MAX) return true;
  return pointeurGrossier() && hauteur <= PAYSAGE_HAUTEUR_MAX && largeur <= PAYSAGE_LARGEUR_MAX;
}

const estTelephoneCompact = estMiseEnPageTelephone;

/** Marks the root element for native code and tests; no rule of the style sheet reads it. */
export function basculerClasseTelephone(): boolean {
  const telephone = estTelephoneCompact();
  racine()?.classList.toggle(CLASSE_TELEPHONE, telephone);
  return telephone;
}

// ---- Form metrics ------------------------------------------------------------------------------

function cleAffichage(): { cle: string; defauts: Readonly<AffichageFormulaire>; telephone: boolean } {
  const telephone = estMiseEnPageTelephone();
  return telephone
    ? { cle: CLE_AFFICHAGE_TELEPHONE, defauts: affichageFormulaireTelephone, telephone }
    : { cle: CLE_AFFICHAGE_BUREAU, defauts: affichageFormulaireBureau, telephone };
}

export function affichageFormulaireParDefaut(): AffichageFormulaire {
  return { ...cleAffichage().defauts };
}

/** A missing, zero or non-numeric value takes the default; the result is a whole number within bounds. */
function borner(valeur: unknown, defaut: number, min: number, max: number): number {
  const n = typeof valeur === 'number' || typeof valeur === 'string' ? Number(valeur) : NaN;
  const v = Number.isFinite(n) && n !== 0 ? Math.round(n) : defaut;
  return Math.min(max, Math.max(min, v));
}

function normaliser(brut: Partial<Record<keyof AffichageFormulaire, unknown>>, defauts: AffichageFormulaire): AffichageFormulaire {
  return {
    hauteurChampPx: borner(brut.hauteurChampPx, defauts.hauteurChampPx, HAUTEUR_MIN, HAUTEUR_MAX),
    espacementLibellePx: borner(brut.espacementLibellePx, defauts.espacementLibellePx, ESPACEMENT_MIN, ESPACEMENT_MAX),
  };
}

/** A stored record as an object; anything else (bad JSON, a number, a list) as nothing. */
function lireEnregistrement(texte: string | null): Record<string, unknown> | null | 'illisible' {
  if (texte === null) return null;
  try {
    const valeur: unknown = JSON.parse(texte);
    return estObjet(valeur) ? valeur : 'illisible';
  } catch {
    return 'illisible';
  }
}

function stocker(cle: string, compteId: string | null | undefined, reglages: ReglagesAffichageFormulaire): void {
  const texte = JSON.stringify(reglages);
  ecrire(cle, texte);
  const parCompte = cleCompte(cle, compteId);
  if (parCompte) ecrire(parCompte, texte);
}

/**
 * The account's own key first, so that each account keeps its metrics; a new account starts from
 * the device's last values. On a phone, values of exactly 44 and 8 that the user did not choose are
 * the desktop defaults carried over, and are rewritten as the phone's 40 and 2.
 */
export function lireAffichageFormulaire(compteId?: string | null): AffichageFormulaire {
  const { cle, defauts, telephone } = cleAffichage();
  const parCompte = cleCompte(cle, compteId);
  const texte = (parCompte ? lire(parCompte) : null) ?? lire(cle);
  const enregistrement = lireEnregistrement(texte);
  if (enregistrement === null || enregistrement === 'illisible') return { ...defauts };
  const valeurs = normaliser(enregistrement, defauts);
  if (
    telephone &&
    enregistrement.personnaliseParUtilisateur !== true &&
    valeurs.hauteurChampPx === affichageFormulaireBureau.hauteurChampPx &&
    valeurs.espacementLibellePx === affichageFormulaireBureau.espacementLibellePx
  ) {
    stocker(cle, compteId, { ...affichageFormulaireTelephone, personnaliseParUtilisateur: false, versionSchema: 2 });
    return { ...affichageFormulaireTelephone };
  }
  return valeurs;
}

/**
 * Applies the metrics to the page and stores them for the current layout. `personnalise` is true
 * when the user set them (the settings sliders), false for a reset to the defaults; when it is not
 * given, the stored flag is kept.
 */
export function appliquerAffichageFormulaire(
  reglages: Partial<AffichageFormulaire>,
  compteId?: string | null,
  personnalise?: boolean,
): AffichageFormulaire {
  const { cle, defauts } = cleAffichage();
  const valeurs = normaliser(reglages, defauts);
  const style = racine()?.style;
  style?.setProperty('--zorvel-field-height', `${valeurs.hauteurChampPx}px`);
  style?.setProperty('--zorvel-label-gap', `${valeurs.espacementLibellePx}px`);
  let drapeau = personnalise;
  if (drapeau === undefined) {
    const parCompte = cleCompte(cle, compteId);
    for (const texte of [parCompte ? lire(parCompte) : null, lire(cle)]) {
      const e = lireEnregistrement(texte);
      if (e !== null && e !== 'illisible' && typeof e.personnaliseParUtilisateur === 'boolean') {
        drapeau = e.personnaliseParUtilisateur;
        break;
      }
    }
  }
  stocker(cle, compteId, { ...valeurs, personnaliseParUtilisateur: drapeau ?? false, versionSchema: 2 });
  return valeurs;
}
