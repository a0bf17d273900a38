// Sample documents for the tests, the browser test pages and the benchmarks (never imported by the
// application): a list report of any length and a record sheet with every part filled in.
import type { DocumentA4, StructureOrganisation } from '../documents/modele';
import type { Orientation } from '../documents/preferences';

/** A 1 × 1 PNG (a red pixel), a valid image data URL. */
export const PNG_1PX =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

export function structureEssai(surcharges: Partial<StructureOrganisation> = {}): StructureOrganisation {
  return {
    nomOrganisme: 'Club des Entrepreneurs de Poto-Poto',
    niveaux: ['Antenne de Brazzaville'],
    paysCode: 'CG',
    devise: 'FCFA',
    mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
    villeSignature: 'Brazzaville',
    signataireTitre: 'M.',
    signataireNom: 'Jean Mabiala',
    signataireFonction: 'Le Président',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
    ...surcharges,
  };
}

const COLONNES_LISTE = ['N°', 'Membre', 'Entreprise', 'Secteur', 'Téléphone', 'Adhésion', 'Statut', 'Cotisation', 'Solde'];

/** A members list of `n` rows, `colonnes` columns (at most 9), with a totals row. */
export function documentListe(n: number, orientation: Orientation = 'landscape', colonnes = 9): DocumentA4 {
  const entetes = COLONNES_LISTE.slice(0, colonnes);
  const ligne = (i: number) =>
    [
      `VLN-${String(i + 1).padStart(4, '0')}`,
      `Membre numéro ${i + 1}`,
      `Entreprise ${i % 37} SARL`,
      ['Commerce', 'Artisanat', 'Services', 'Agriculture'][i % 4]!,
      `+242 06 ${String(100000 + i).slice(-6)}`,
      `${String((i % 28) + 1).padStart(2, '0')}/0${(i % 9) + 1}/2025`,
      i % 5 === 0 ? 'Suspendu' : 'Actif',
      `${(25_000 + (i % 7) * 5_000).toLocaleString('fr-FR')} FCFA`,
      `${((i % 3) * 2_500).toLocaleString('fr-FR')} FCFA`,
    ].slice(0, colonnes);
  return {
    titre: 'Liste des membres du club',
    sousTitre: `${n} membres · état au 15/03/2026`,
    reference: 'LST-VLN-0001',
    dateDocument: '15/03/2026',
    structure: structureEssai(),
    orientation,
    typeDocument: 'liste',
    entetes,
    lignes: Array.from({ length: n }, (_, i) => ligne(i)),
    ligneTotaux: ['Total', `${n} membres`, ...Array<string>(Math.max(0, colonnes - 2)).fill('')],
    alignements: entetes.map((_, j) => (j >= 7 ? 'right' : j === 0 || j === 5 || j === 6 ? 'center' : 'left')),
    densiteTableau: 'normal',
    signable: true,
  };
}

/** One member's sheet: boxes (one full-width, two amounts), a table, sections, amount in words. */
export function documentFiche(orientation: Orientation = 'portrait'): DocumentA4 {
  return {
    titre: 'Fiche membre',
    sousTitre: 'Adhésion et cotisations',
    reference: 'VLN-2026-0042',
    dateDocument: '15/03/2026',
    structure: structureEssai(),
    orientation,
    typeDocument: 'fiche',
    pairesFiche: [
      { libelle: 'Membre', valeur: 'Adèle Nkounkou' },
      { libelle: 'Entreprise', valeur: 'Nkounkou Couture' },
      { libelle: 'Cotisation annuelle', valeur: '60 000 FCFA', estMontant: true },
      { libelle: 'Solde dû', valeur: '12 500 FCFA', estMontant: true },
      { libelle: 'Observations', valeur: 'Membre fondatrice, marraine de trois entreprises.', pleineLargeur: true },
      { libelle: 'Téléphone', valeur: '+242 06 555 12 12' },
    ],
    entetes: ['Date', 'Libellé', 'Montant'],
    lignes: [
      ['10/01/2026', 'Cotisation trimestre 1', '15 000 FCFA'],
      ['10/02/2026', 'Caisse de solidarité', '5 000 FCFA'],
    ],
    ligneTotaux: ['Total', '', '20 000 FCFA'],
    alignements: ['center', 'left', 'right'],
    sections: [
      { titre: 'Engagements', paragraphes: ['Le membre s’engage à participer aux rencontres mensuelles.'], points: ['Assiduité', 'Entraide'], encadre: 'simple' },
      { titre: 'Mentions légales', paragraphes: ['Données conservées par le club.'], encadre: 'juridique' },
    ],
    mentionSommeEnLettres: 'vingt mille francs CFA',
    mentionValidationJuridique: 'Document établi sur la foi des déclarations du membre.',
    signable: true,
  };
}
