// The Équipe screen's state, held by the root so that it outlives a visit to the screen: the
// invitation form as typed, the code to validate, the invitation shown, and the one team action
// allowed to run at a time. The message line is the root's own `messageEquipe`, as join decisions
// write it too.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { InvitationEquipe } from './invitations';

/** The invitation form's fields the screen keeps (the WhatsApp number is the root's `telephoneInvitation`). */
export interface ChampsInvitation {
  nom: string;
  role: string;
  identifiant: string;
  pin: string;
  motDePasse: string;
  reseau: string;
}

const CHAMPS_INVITATION_INITIAUX: Readonly<ChampsInvitation> = Object.freeze({
  nom: '',
  role: 'operateur',
  identifiant: '',
  pin: '',
  motDePasse: '',
  reseau: 'Wi-Fi Équipe',
});

export interface EtatEquipe {
  champs: ChampsInvitation;
  changerChamp<K extends keyof ChampsInvitation>(cle: K, valeur: ChampsInvitation[K]): void;
  /** Empties the name, identifier, password and PIN; role and network name stay. */
  viderIdentite(): void;
  codeSaisi: string;
  setCodeSaisi(code: string): void;
  invitationCourante: InvitationEquipe | null;
  setInvitationCourante(invitation: InvitationEquipe | null): void;
  /** The folded optional fields are shown. */
  optionsOuvertes: boolean;
  setOptionsOuvertes(ouvertes: boolean): void;
  /** A team action runs: its buttons wait. */
  actionEnCours: boolean;
  /**
   * Runs `corps` unless another team action runs (a double click on "Retirer" would otherwise
   * withdraw and reactivate). Resolves false when refused; rejects as `corps` does.
   */
  uneAction(corps: () => Promise<void>): Promise<boolean>;
}

export function useEtatEquipe(): EtatEquipe {
  const [champs, setChamps] = useState<ChampsInvitation>(() => ({ ...CHAMPS_INVITATION_INITIAUX }));
  const [codeSaisi, setCodeSaisi] = useState('');
  const [invitationCourante, setInvitationCourante] = useState<InvitationEquipe | null>(null);
  const [optionsOuvertes, setOptionsOuvertes] = useState(false);
  const [actionEnCours, setActionEnCours] = useState(false);
  // State arrives a render late; the ref closes the gap two clicks in one frame would slip through.
  const verrou = useRef(false);

  const changerChamp = useCallback(
    <K extends keyof ChampsInvitation>(cle: K, valeur: ChampsInvitation[K]) => setChamps((c) => ({ ...c, [cle]: valeur })),
    [],
  );
  const viderIdentite = useCallback(() => setChamps((c) => ({ ...c, nom: '', identifiant: '', pin: '', motDePasse: '' })), []);
  const uneAction = useCallback(async (corps: () => Promise<void>) => {
    if (verrou.current) return false;
    verrou.current = true;
    setActionEnCours(true);
    try {
      await corps();
      return true;
    } finally {
      verrou.current = false;
      setActionEnCours(false);
    }
  }, []);

  return useMemo(
    () => ({
      champs,
      changerChamp,
      viderIdentite,
      codeSaisi,
      setCodeSaisi,
      invitationCourante,
      setInvitationCourante,
      optionsOuvertes,
      setOptionsOuvertes,
      actionEnCours,
      uneAction,
    }),
    [champs, changerChamp, viderIdentite, codeSaisi, invitationCourante, optionsOuvertes, actionEnCours, uneAction],
  );
}
