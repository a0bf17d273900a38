// The pending join request the owner's banner shows: the first one the host lists.
import { libelleRole } from '../team/roles';
import type { EtatServeurWifi } from './types';

interface DemandeAffichee {
  id: string;
  nom: string;
  libelleRole: string;
  appareil: string;
}

const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The first pending request of the status, as text fields; null when none waits. */
export function demandeAffichee(etat: EtatServeurWifi): DemandeAffichee | null {
  const premiere = etat.demandes[0];
  if (!premiere) return null;
  return {
    id: texte(premiere.id),
    nom: texte(premiere.nom_complet),
    libelleRole: libelleRole(texte(premiere.role)),
    appareil: texte(premiere.device_label),
  };
}
