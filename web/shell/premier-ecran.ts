// Which of the start-up gates or the frame the root shows, decided again at every render.

export type PremierEcran = 'chargement' | 'erreur' | 'rejoindre' | 'assistant' | 'verrouillage' | 'cadre';

export interface EtatPortes {
  applicationPrete: boolean;
  /** Start-up failed to read this device's data. */
  erreurDemarrage: boolean;
  modeSecondaire: boolean;
  /** An account is current: unlocked, behind the lock screen, or sent by the host. */
  aUnCompte: boolean;
  /** Accounts stored on this device. */
  nombreComptes: number;
  sessionVerrouillee: boolean;
}

export function choisirPremierEcran(e: EtatPortes): PremierEcran {
  if (e.erreurDemarrage) return 'erreur';
  if (!e.applicationPrete) return 'chargement';
  // A collaborator's device: only the account the host sent counts, never one stored on the device.
  if (e.modeSecondaire) return e.aUnCompte ? 'cadre' : 'rejoindre';
  // An owner's device with stored accounts but none current can only be unlocked, never set up again.
  if (!e.aUnCompte) return e.nombreComptes === 0 ? 'assistant' : 'verrouillage';
  return e.sessionVerrouillee ? 'verrouillage' : 'cadre';
}
