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

export type NomIcone = (typeof nomsIcones)[number];

/** The icon's address, relative to the page so that it resolves under any origin and sub-path. */
export function cheminIcone(nom: string): string {
  return `./icones/${nom.endsWith('.svg') ? nom : `${nom}.svg`}`;
}

/** Decorative: the control that carries it has its own accessible name. */
export function imageIcone(nom: string, taille = 20) {
  return <img className="zorvel-icone" src={cheminIcone(nom)} width={taille} height={taille} alt="" aria-hidden="true" />;
}
