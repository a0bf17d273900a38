// Who is signed in, the device's accounts and the lock: the session state the root holds, and the
// rights of the current account.
import { useCallback, useMemo, useState } from 'react';
import { droitsDuRole, type CompteUtilisateur, type DroitsRole } from '../team/roles';

export interface CompteCourant {
  /** Unlocked; behind the lock screen, the account last unlocked (or the first one after start-up). */
  utilisateurCourant: CompteUtilisateur | null;
  comptesCharges: CompteUtilisateur[];
  sessionVerrouillee: boolean;
  raisonVerrouillageCourante: string;
  droitsCourants: DroitsRole;
  setUtilisateurCourant(compte: CompteUtilisateur | null): void;
  setComptesCharges(comptes: CompteUtilisateur[]): void;
  /** The account becomes current, unlocked, without a reason. */
  deverrouiller(compte: CompteUtilisateur): void;
  /** The owner's device shows the lock screen with this reason; the account stays current. */
  verrouiller(raison: string): void;
  /** The state start-up found. */
  initialiser(etat: { utilisateur: CompteUtilisateur | null; comptes?: CompteUtilisateur[]; verrouille: boolean; raison: string }): void;
}

interface Session {
  utilisateur: CompteUtilisateur | null;
  verrouille: boolean;
  raison: string;
}

export function useCompteCourant(): CompteCourant {
  const [session, setSession] = useState<Session>({ utilisateur: null, verrouille: false, raison: '' });
  const [comptesCharges, setComptesCharges] = useState<CompteUtilisateur[]>([]);
  const role = session.utilisateur?.role;
  const droitsCourants = useMemo(() => droitsDuRole(role), [role]);

  return {
    utilisateurCourant: session.utilisateur,
    comptesCharges,
    sessionVerrouillee: session.verrouille,
    raisonVerrouillageCourante: session.raison,
    droitsCourants,
    setUtilisateurCourant: useCallback((utilisateur: CompteUtilisateur | null) => setSession((s) => ({ ...s, utilisateur })), []),
    setComptesCharges,
    deverrouiller: useCallback((utilisateur: CompteUtilisateur) => setSession({ utilisateur, verrouille: false, raison: '' }), []),
    verrouiller: useCallback((raison: string) => setSession((s) => ({ ...s, verrouille: true, raison })), []),
    initialiser: useCallback((e: Parameters<CompteCourant['initialiser']>[0]) => {
      setSession({ utilisateur: e.utilisateur, verrouille: e.verrouille, raison: e.raison });
      if (e.comptes) setComptesCharges(e.comptes);
    }, []),
  };
}
