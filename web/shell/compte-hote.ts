// The account a collaborator's device receives from the owner's host (at log-in and with each
// snapshot). The host is the owner's program, but the account's texts were typed by people: each
// field the screens show is read as text here, so that a wrong type can never break the frame.
import type { CompteUtilisateur } from '../team/roles';
import { estObjet } from '../valeurs';

const texte = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** The account with its fields as texts and flags; null when it is not an account (no identifier). */
export function lireCompteHote(v: unknown): CompteUtilisateur | null {
  if (!estObjet(v)) return null;
  const identifiant = texte(v.identifiant);
  if (identifiant === '') return null;
  return {
    id: texte(v.id) || identifiant,
    identifiant,
    nom_affiche: texte(v.nom_affiche) || identifiant,
    nom_complet: texte(v.nom_complet) || identifiant,
    role: texte(v.role),
    sel_hex: texte(v.sel_hex),
    pin_hash_hex: texte(v.pin_hash_hex),
    actif: v.actif !== false,
    cree_le: texte(v.cree_le),
  };
}
