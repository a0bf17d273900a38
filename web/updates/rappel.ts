// The reminder to check for updates now and then, and the welcome card after an update. Both read
// the device's local storage; a storage that cannot be read or written makes the reminder not due and
// shows no card, never an error.
import { identiteApplication } from '../identite';
import { comparerVersions } from './versions';

export const CLE_DERNIERE_VERIFICATION = 'zorvel-last-update-check-ms';
export const CLE_ANCRE_RAPPEL = 'zorvel-update-anchor-init-ms';
export const CLE_DERNIERE_VERSION_VUE = 'zorvel-last-seen-app-version';
export const CLE_VERSION_BIENVENUE = 'zorvel-post-update-welcome-version';

/** 720 hours without a check. */
export const PERIODE_RAPPEL_MS = 720 * 3_600_000;

/** Reading `localStorage` itself throws where storage is forbidden. */
function stockage(): Storage {
  return globalThis.localStorage;
}

/** A stored clock value: a finite number above 0, else null ("0", text, absent). */
function instantStocke(texte: string | null): number | null {
  if (texte === null || texte.trim() === '') return null;
  const n = Number(texte);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** The time of the last check that read a manifest, or null. Never throws. */
export function lireDerniereVerification(): number | null {
  try {
    return instantStocke(stockage().getItem(CLE_DERNIERE_VERIFICATION));
  } catch {
    return null;
  }
}

/** Records a check that read a manifest; a storage failure is ignored. */
export function noterVerification(maintenant: number = Date.now()): void {
  try {
    stockage().setItem(CLE_DERNIERE_VERIFICATION, String(maintenant));
  } catch {
    // The check itself succeeded; only the reminder will come back sooner.
  }
}

/**
 * True when more than 30 days have passed since the last check, or, on a device that never checked,
 * since the first time this was asked (that first time is stored as the anchor).
 */
export function rappelMajDu(maintenant: number = Date.now()): boolean {
  try {
    const s = stockage();
    const derniere = instantStocke(s.getItem(CLE_DERNIERE_VERIFICATION));
    if (derniere !== null) return maintenant - derniere > PERIODE_RAPPEL_MS;
    const ancre = s.getItem(CLE_ANCRE_RAPPEL);
    if (ancre === null || ancre === '') {
      s.setItem(CLE_ANCRE_RAPPEL, String(maintenant));
      return false;
    }
    const debut = instantStocke(ancre);
    return debut !== null && maintenant - debut > PERIODE_RAPPEL_MS;
  } catch {
    return false;
  }
}

/**
 * The version whose welcome card is due: set when this device last ran an older version, kept until
 * dismissed (across restarts). A first installation, or going back to an older version, shows none.
 */
export function versionBienvenueMaj(version: string = identiteApplication.version): string | null {
  try {
    const s = stockage();
    if (s.getItem(CLE_VERSION_BIENVENUE) === version) return version;
    const vue = s.getItem(CLE_DERNIERE_VERSION_VUE);
    const nouvelle = vue !== null && vue !== version && comparerVersions(version, vue) === 1;
    // The card is recorded before the version is marked seen: a write that fails in between leaves the
    // card to be found at the next start rather than lost.
    if (nouvelle) s.setItem(CLE_VERSION_BIENVENUE, version);
    s.setItem(CLE_DERNIERE_VERSION_VUE, version);
    return nouvelle ? version : null;
  } catch {
    return null;
  }
}

/** Dismisses the welcome card for good. */
export function acquitterBienvenueMaj(version: string = identiteApplication.version): void {
  try {
    const s = stockage();
    s.removeItem(CLE_VERSION_BIENVENUE);
    s.setItem(CLE_DERNIERE_VERSION_VUE, version);
  } catch {
    // Nothing to report: at worst the card shows again at the next start.
  }
}
