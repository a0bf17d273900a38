// The help pages' texts built from the module definitions, and the printable guide.
import type { DocumentA4, SectionDocument, StructureOrganisation } from '../../documents/modele';
import type { Orientation } from '../../documents/preferences';
import { identiteApplication } from '../../identite';
import type { ModuleCours } from '../formation/questions';

/** The labels a help page asks for: the required fields, or the first four when none is required. */
export function champsAIndiquer(module: Pick<ModuleCours, 'champs'>): string {
  const obligatoires = module.champs.filter((c) => c.obligatoire === true);
  return (obligatoires.length > 0 ? obligatoires : module.champs.slice(0, 4)).map((c) => c.libelle).join(', ');
}

/** The module's first document's name, else the given default ("Document A4" on screen, "Pièce A4" in print). */
export function documentAssocie(module: Pick<ModuleCours, 'documents'>, defaut: string): string {
  return module.documents[0]?.nom || defaut;
}

/** The guide's sections: three general ones, then one per module. Built again only when the modules change. */
export function sectionsGuide(modules: readonly ModuleCours[]): SectionDocument[] {
  const { nom } = identiteApplication;
  const generales: SectionDocument[] = [
    {
      titre: '1. Travail 100 % hors ligne et données sur votre appareil',
      paragraphes: [
        `Toutes vos données dans ${nom} sont enregistrées directement sur votre téléphone ou votre ordinateur.`,
        "Aucune connexion Internet n'est demandée pour saisir vos fiches, rechercher, filtrer, calculer, imprimer ou enregistrer vos documents PDF et CSV.",
      ],
      encadre: 'simple',
    },
    {
      titre: '2. Mises à jour ponctuelles sans perte de données',
      paragraphes: [
        'Aucune mise à jour ne se lance toute seule en arrière-plan. Ouvrez « Mises à jour & Nouveautés » quand vous le souhaitez pour lire le journal des améliorations en français clair ou vérifier si une nouvelle version certifiée est disponible.',
        "Avant chaque mise à jour, une sauvegarde locale automatique protège vos fiches : aucune donnée enregistrée n'est perdue.",
      ],
      encadre: 'simple',
    },
    {
      titre: '3. Sauvegardes chiffrées et verrouillage par code PIN',
      paragraphes: [
        'Dans Paramètres, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un geste avec le bouton cadenas en haut à droite.',
      ],
      encadre: 'simple',
    },
  ];
  const parModule = modules.map(
    (m): SectionDocument => ({
      titre: `Module : ${m.nom} (${m.objetCentral})`,
      paragraphes: [
        `Document officiel associé : ${documentAssocie(m, 'Pièce A4')}.`,
        `Champs principaux : ${m.champs.slice(0, 6).map((c) => c.libelle).join(', ')}.`,
      ],
      points: [
        'Appuyez sur « + » pour créer un nouvel enregistrement.',
        'Ouvrez une ligne pour consulter la fiche complète, partager sur WhatsApp, afficher « Aperçu & PDF A4 » ou « Imprimer ».',
        'Utilisez « Fiche vierge » en tête de liste pour imprimer un relevé papier de terrain.',
      ],
    }),
  );
  return [...generales, ...parModule];
}

/** The printable guide for an orientation. */
export function documentGuide(
  sections: SectionDocument[],
  structure: StructureOrganisation,
  orientation: Orientation,
  aujourdhui: string,
): DocumentA4 {
  const { nom, version, prefixeHwid } = identiteApplication;
  return {
    titre: `Guide d'utilisation hors ligne — ${nom}`,
    sousTitre: `Manuel pratique pas-à-pas · Version ${version}`,
    reference: `AIDE-${prefixeHwid}`,
    dateDocument: aujourdhui,
    structure,
    orientation,
    typeDocument: 'fiche',
    entetes: [],
    lignes: [],
    sections,
    signable: false,
  };
}

/** "Guide-Aide-vln.pdf", whatever the orientation. */
export function nomFichierGuide(): string {
  return `Guide-Aide-${identiteApplication.prefixeHwid.toLowerCase()}.pdf`;
}
