// The colour of a status badge, read from the words of the status: settled, under way, stopped or
// closed. A status that says none of these keeps the badge's default colour.

type CouleurStatut = 'vert' | 'orange' | 'rouge' | 'gris' | '';

const REGLES: readonly [CouleurStatut, readonly string[]][] = [
  ['vert', ['pay', 'valid', 'term', 'actif', 'service', 'confirm', 'conform', 'vers']],
  ['orange', ['attent', 'cours', 'bas', 'planif', 'garage', 'répar', 'repar', 'partiel', 'acquis', 'déclar', 'declar', 'suivi']],
  ['rouge', ['annul', 'rejet', 'retard', 'suspend', 'impay']],
  ['gris', ['archiv', 'clos', 'clôtur']],
];

/** The colour class added to `zorvel-badge`, or "" for none. */
export function couleurStatut(statut: unknown): CouleurStatut {
  const texte = String(statut ?? '').toLowerCase();
  // "Impayé" holds "pay": read first as settled, an unpaid status would show green.
  if (texte.includes('impay')) return 'rouge';
  for (const [couleur, mots] of REGLES) if (mots.some((m) => texte.includes(m))) return couleur;
  return '';
}
