// The invitation form's rules: quick or custom access, the identifier, and the texts of the four
// team actions.
import { identifiantDepuisNom } from './invitations';
import { motDePasseValide, pinValide, rolesCollaborateur, type CompteUtilisateur, type Role } from './roles';

/** The invitation form's fields as the Équipe screen holds them. */
export interface FormulaireCollaborateur {
  nom: string;
  role: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  telephone: string;
  reseau: string;
}

export const MESSAGES_EQUIPE = {
  nomVide: 'Saisissez simplement le nom du collaborateur pour générer son invitation.',
  accesPersonnalise:
    "En mode accès personnalisé, renseignez l'identifiant, un mot de passe (6 caractères min.) et un PIN à 6 chiffres, ou laissez ces 3 champs vides pour le mode rapide en 3 gestes.",
  identifiantPris: 'Cet identifiant existe déjà dans votre équipe : choisissez un autre nom ou réinvitez ce membre.',
  codeMalForme: "Saisissez le code d'invitation à 6 chiffres.",
  codeInconnu: "Aucun code d'invitation correspondant trouvé sur cet appareil maître.",
  codeRefuse: 'Code refusé.',
} as const;

type DemandeCollaborateur =
  | { ok: false; message: string }
  | {
      ok: true;
      personnalise: boolean;
      nom: string;
      identifiant: string;
      role: Role;
      telephone: string;
    };

/** A role outside the three offered (a forged or damaged form) gives no rights at all. */
function roleCollaborateur(role: string): Role {
  return (rolesCollaborateur as readonly string[]).includes(role) ? (role as Role) : 'lecteur';
}

export function identifiantPris(identifiant: string, comptes: readonly Pick<CompteUtilisateur, 'identifiant'>[]): boolean {
  const cherche = identifiant.toLowerCase();
  return comptes.some((c) => String(c.identifiant).toLowerCase() === cherche);
}

/**
 * The form's checks in order. Custom access is chosen as soon as the identifier, the password or
 * the PIN holds more than blanks; it then needs all three. The password is kept as typed.
 */
export function analyserFormulaireCollaborateur(
  f: FormulaireCollaborateur,
  comptes: readonly Pick<CompteUtilisateur, 'identifiant'>[],
): DemandeCollaborateur {
  const nom = f.nom.trim();
  if (nom === '') return { ok: false, message: MESSAGES_EQUIPE.nomVide };
  const personnalise = [f.identifiant, f.motDePasse, f.pin].some((v) => v.trim() !== '');
  if (personnalise && (f.identifiant.trim() === '' || !motDePasseValide(f.motDePasse) || !pinValide(f.pin))) {
    return { ok: false, message: MESSAGES_EQUIPE.accesPersonnalise };
  }
  const identifiant = personnalise ? f.identifiant.trim().toLowerCase() : identifiantDepuisNom(nom, comptes);
  if (identifiantPris(identifiant, comptes)) return { ok: false, message: MESSAGES_EQUIPE.identifiantPris };
  return { ok: true, personnalise, nom, identifiant, role: roleCollaborateur(f.role), telephone: f.telephone.trim() };
}

export function messageCollaborateurCree(personnalise: boolean, nom: string, code: string): string {
  return personnalise
    ? `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`
    : `Invitation prête pour ${nom} : code ${code} (valable 15 minutes). Dès qu'il le saisit, appuyez sur Accepter.`;
}

export function messageInvitationRenouvelee(nom: string, code: string): string {
  return `Nouvelle invitation 15 minutes prête pour ${nom} : code ${code}.`;
}

export function messageBascule(actif: boolean, nom: string): string {
  return actif ? `Accès de ${nom} réactivé.` : `${nom} a été retiré de l'équipe immédiatement.`;
}

export function messageCodeValide(code: string, nom: string, identifiant: string): string {
  return `Invitation ${code} vérifiée et validée pour ${nom} (${identifiant}). Ce collaborateur peut se connecter.`;
}
