// The application's icons: files under icones/ (one 24-unit grid, one stroke), shown as images so the
// style sheet can turn them white or near-white with filters.

/** Every icon the front end ships; a component naming another one would show a broken image. */
export const nomsIcones = [
  'accueil', 'aide', 'ajouter', 'alerte', 'annuler', 'apercu', 'archive', 'balance', 'banque', 'billet',
  'bouton-plus', 'cadenas', 'calendrier', 'camion', 'carte', 'categorie', 'certificat', 'check', 'chevron-bas',
  'chevron-droite', 'chevron-gauche', 'cle', 'client', 'cloche', 'code-qr', 'colis', 'compte', 'copier',
  'corbeille', 'crayon', 'dashboard', 'deconnexion', 'diplome', 'document', 'dossier', 'entrepot', 'equipe',
  'exporter', 'facture', 'fermer', 'filtre', 'formation', 'horloge', 'importer', 'imprimer', 'info',
  'inventaire', 'journal', 'liste', 'menu', 'mode-clair', 'mode-sombre', 'paiement', 'parametres', 'partage',
  'rafraichir', 'recherche',
] as const;

const fichierIcone = (nom: string) => (nom.endsWith('.svg') ? nom : `${nom}.svg`);

/** The icon's file, relative to the page so that it resolves under any origin and sub-path. */
export function fichierDIcone(nom: string): string {
  return `./icones/${fichierIcone(nom)}`;
}

/** Icons a collaborator's page holds in memory: its host, which serves the files, may go away. */
const iconesRetenues = new Map<string, string>();

/** From now on the icon is shown from `adresse` (a copy of its file held by the page). */
export function retenirIcone(nom: string, adresse: string): void {
  iconesRetenues.set(fichierIcone(nom), adresse);
}

/** The icon's address: its file, or the page's own copy of it once one is held. */
export function cheminIcone(nom: string): string {
  return iconesRetenues.get(fichierIcone(nom)) ?? fichierDIcone(nom);
}

/** Decorative: the control that carries it has its own accessible name. */
export function imageIcone(nom: string, taille = 20) {
  return <img className="zorvel-icone" src={cheminIcone(nom)} width={taille} height={taille} alt="" aria-hidden="true" />;
}
