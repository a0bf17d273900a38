// What the collaborator's banner says: the connection's state and colour, and the pending count.

export interface EtatBanniereCollaborateur {
  /** `statut-wifi-secondaire`. */
  statut: 'Mise à jour en cours' | 'Connecté' | 'Hors du réseau';
  /** Background behind white text. */
  fond: '#2563EB' | '#1D3F91' | '#B45309';
}

/** A snapshot read wins over the host's last answer. */
export function etatBanniereCollaborateur(synchroEnCours: boolean, joignable: boolean): EtatBanniereCollaborateur {
  if (synchroEnCours) return { statut: 'Mise à jour en cours', fond: '#2563EB' };
  return joignable ? { statut: 'Connecté', fond: '#1D3F91' } : { statut: 'Hors du réseau', fond: '#B45309' };
}

/** `compteur-brouillons-wifi` ("· 3 opération(s) en attente"), or null when nothing waits. */
export function texteOperationsEnAttente(nombre: number): string | null {
  return nombre > 0 ? `· ${nombre} opération(s) en attente` : null;
}
