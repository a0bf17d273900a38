// The session's actions as the gates and the frame call them: unlocking, the first run's end,
// locking (a collaborator logs out), joining a team and leaving collaborator mode; and the automatic
// lock that watches the signed-in session.
import { useCallback } from 'react';
import type { StructureOrganisation } from '../documents/modele';
import type { CompteUtilisateur } from '../team/roles';
import { expirerSession, memoriserSessionUid, oublierSessionUid, verrouillerSession, type CauseExpiration } from '../team/session';
import { useVerrouillageAutomatique } from '../team/useVerrouillageAutomatique';
import { appliquerTheme, type Theme } from '../ui/preferences';
import { superposerStructure } from '../documents/structure';
import type { CompteCourant } from './useCompteCourant';
import type { ModeCollaborateur } from './useModeCollaborateur';
import type { Navigation } from './useNavigation';

interface OptionsSessionRacine {
  compte: CompteCourant;
  collab: ModeCollaborateur;
  nav: Navigation;
  themeCourant: Theme;
  applicationPrete: boolean;
  recompterFiches(): Promise<void>;
  setStructureCourante(structure: StructureOrganisation): void;
  /** Start-up again: after leaving collaborator mode, the device's own accounts decide the gate. */
  relancerDemarrage(): void;
  /**
   * Closes what the frame draws above the screens (the shell document, the backup dialog, the
   * conflicts). Done whenever a session ends: the next account to unlock may not have the rights
   * of the one that opened them (a reader must not find the journal's report or a backup dialog).
   */
  fermerCouches(): void;
}

interface SessionRacine {
  /** Counts as activity now (an unlock, a join). */
  marquerActivite(): void;
  /** `verrouillerSession`: the owner locks, a collaborator logs out. */
  verrouiller(): void;
  /** The lock screen's `onConnecte`. */
  onConnecte(compte: CompteUtilisateur): void;
  /** `creerProprietaire`'s end: the new owner, unlocked, with the settings the assistant wrote. */
  ouvrirSessionProprietaire(compte: CompteUtilisateur, structure: StructureOrganisation): void;
  /** The gates' "Rejoindre mon équipe". */
  entrerModeSecondaire(): void;
  /** The join screen's way back to an owner's device. */
  quitterModeSecondaire(): void;
}

const ignorer = () => undefined;

export function useSessionRacine(o: OptionsSessionRacine): SessionRacine {
  const { compte, collab, nav, fermerCouches } = o;
  const { modeSecondaire } = collab;
  const utilisateur = compte.utilisateurCourant;

  // Every end of a session, manual or automatic, on either kind of device, goes through these two.
  const { verrouiller: verrouillerCompte } = compte;
  const verrouiller = useCallback(
    (raison: string) => {
      fermerCouches();
      verrouillerCompte(raison);
    },
    [fermerCouches, verrouillerCompte],
  );
  const { deconnecterCollaborateur: deconnecter } = collab;
  const deconnecterCollaborateur = useCallback(
    (message: string) => {
      fermerCouches();
      return deconnecter(message);
    },
    [fermerCouches, deconnecter],
  );

  const onExpiration = useCallback(
    (cause: CauseExpiration) => void expirerSession(cause, { modeCollaborateur: modeSecondaire, verrouiller, deconnecterCollaborateur }),
    [modeSecondaire, verrouiller, deconnecterCollaborateur],
  );
  const { marquerActivite } = useVerrouillageAutomatique({
    actif: o.applicationPrete && utilisateur !== null && (modeSecondaire || !compte.sessionVerrouillee),
    modeCollaborateur: modeSecondaire,
    utilisateurId: utilisateur?.id ?? null,
    jeton: collab.jetonWifi || null,
    onExpiration,
  });

  /** Unlocking and the first run land on home, with the counts read again. */
  const ouvrir = (c: CompteUtilisateur) => {
    marquerActivite();
    compte.deverrouiller(c);
    nav.afficherAccueil();
    void o.recompterFiches().catch(ignorer);
  };

  return {
    marquerActivite,
    verrouiller: () =>
      void verrouillerSession({
        modeCollaborateur: modeSecondaire,
        memoriserTheme: () => appliquerTheme(o.themeCourant, utilisateur?.id),
        verrouiller,
        fermerMenus: nav.fermerDrawers,
        deconnecterCollaborateur,
      }),
    onConnecte: (c) => {
      memoriserSessionUid(c.id);
      ouvrir(c);
    },
    ouvrirSessionProprietaire: (c, structure) => {
      compte.setComptesCharges([c]);
      o.setStructureCourante(superposerStructure(structure));
      ouvrir(c);
    },
    // The owner's account stays behind the lock: a collaborator's gate never shows it signed in.
    entrerModeSecondaire: () => {
      oublierSessionUid();
      compte.setUtilisateurCourant(null);
      collab.entrerModeSecondaire();
    },
    quitterModeSecondaire: () => {
      collab.quitterModeSecondaire();
      compte.setUtilisateurCourant(null);
      o.relancerDemarrage();
    },
  };
}
