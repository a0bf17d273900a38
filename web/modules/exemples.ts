// The three sample records of each module. They live apart from the definitions, which the start-up
// script carries: only loading the samples reads them.
import type { FicheExemple, IdModule } from './types';

type ExemplesModule = readonly [FicheExemple, FicheExemple, FicheExemple];

export const EXEMPLES_MODULES: Readonly<Record<IdModule, ExemplesModule>> = {
  // Membres
  module1: [
    {
      num_membre: 'VLN-2026-001',
      date_adhesion: '12/01/2026',
      nom_entrepreneur: 'M. Hervé Ledoux',
      entreprise_activite: 'Matériaux du Centre & Quincaillerie SARL',
      secteur_membre: 'BTP, Menuiserie & Travaux',
      quartier_ville: 'Brazzaville · Quartier des Palmiers',
      telephone_membre: '+242 00 000 00 01',
      cotisation_annuelle: 60000,
      statut: 'Membre fondateur / Bureau',
      observations:
        'Président de la commission marchés privés · Met ses camions en groupage pour les membres.',
    },
    {
      num_membre: 'VLN-2026-002',
      date_adhesion: '18/02/2026',
      nom_entrepreneur: 'Mme Aline Sorel',
      entreprise_activite: 'Saveurs du Marché Traiteur & Agro',
      secteur_membre: 'Restauration & Services',
      quartier_ville: 'Brazzaville · Quartier du Marché',
      telephone_membre: '+242 00 000 00 02',
      cotisation_annuelle: 60000,
      statut: 'Membre actif à jour',
      observations:
        'Assure les pauses-café des réunions du club et recherche des fournisseurs maraîchers locaux.',
    },
    {
      num_membre: 'VLN-2026-003',
      date_adhesion: '04/11/2026',
      nom_entrepreneur: 'M. Bruno Valcourt',
      entreprise_activite: 'Studio Graphik Plus & Signalétique',
      secteur_membre: 'Numérique, Imprimerie & Conseil',
      quartier_ville: 'Pointe-Noire · Quartier du Port',
      telephone_membre: '+242 00 000 00 03',
      cotisation_annuelle: 60000,
      statut: 'Nouvel adhérent parrainé',
      observations:
        'Parrainé par Hervé Ledoux · Tarif préférentiel réseau -15 % sur bâches et carnets de factures.',
    },
  ],
  // Opportunités
  module2: [
    {
      ref_opportunite: 'OPP-2026-041',
      date_partage: '15/11/2026',
      intitule_affaire: 'Fourniture buffet 180 personnes séminaire bancaire Brazzaville',
      membre_emetteur: 'Hervé Ledoux',
      membre_beneficiaire: 'Aline Sorel',
      categorie_opportunite: 'Recommandation client directe',
      montant_estime: 1450000,
      statut: 'Affaire conclue',
      observations:
        'Contrat signé et exécuté avec succès · Remerciement présenté lors de la plénière du mois.',
    },
    {
      ref_opportunite: 'OPP-2026-042',
      date_partage: '22/11/2026',
      intitule_affaire: 'Impression 500 panneaux chantier & tenues sécurité',
      membre_emetteur: 'Aline Sorel',
      membre_beneficiaire: 'Bruno Valcourt',
      categorie_opportunite: 'Sous-traitance entre membres',
      montant_estime: 680000,
      statut: 'Devis transmis au client',
      observations: "Échantillons validés par le maître d'ouvrage · Acompte attendu cette semaine.",
    },
    {
      ref_opportunite: 'OPP-2026-043',
      date_partage: '28/11/2026',
      intitule_affaire: "Commande groupée d'emballages biodégradables (5 membres)",
      membre_emetteur: 'Bureau du Réseau',
      membre_beneficiaire: 'Pôle Agro & Restauration',
      categorie_opportunite: 'Achat groupé fournisseurs',
      montant_estime: 920000,
      statut: 'Groupement constitué',
      observations: 'Économie obtenue de 22 % sur le tarif unitaire grâce au volume groupé du club.',
    },
  ],
  // Mentorat
  module3: [
    {
      code_seance: 'MNT-2026-11',
      date_conseil: '14/11/2026',
      thematique_conseil: 'Sécuriser ses devis, acomptes 50 % et bons de livraison signés',
      mentor_animateur: 'Me Didier Fontaine & Hervé Ledoux',
      domaine_appui: 'Fiscalité, OHADA & Contrats',
      nb_participants: 19,
      frais_logistique: 25000,
      statut: 'Réalisée avec compte rendu',
      observations: "Modèle de clauses d'acompte partagé à tous les membres artisans et prestataires.",
    },
    {
      code_seance: 'MNT-2026-12',
      date_conseil: '21/11/2026',
      thematique_conseil: 'Parrainage 90 jours : structurer le prix de revient en restauration',
      mentor_animateur: 'Aline Sorel',
      domaine_appui: 'Gestion de trésorerie & Marges',
      nb_participants: 6,
      frais_logistique: 15000,
      statut: 'Suivi individuel actif',
      observations: 'Mise en place de fiches techniques par plat pour éviter les pertes matières.',
    },
    {
      code_seance: 'MNT-2026-13',
      date_conseil: '06/12/2026',
      thematique_conseil: "Clinique d'entraide : relancer les factures clients en retard sans conflit",
      mentor_animateur: 'Animateur du Réseau',
      domaine_appui: 'Résolution de crise / Impayés',
      nb_participants: 24,
      frais_logistique: 30000,
      statut: 'Programmée',
      observations: 'Étude de 3 cas réels anonymisés soumis par les membres du club.',
    },
  ],
  // Rencontres
  module4: [
    {
      code_rencontre: 'CLB-2026-11',
      date_rencontre: '08/11/2026',
      titre_rencontre: 'Petit-déjeuner des dirigeants : tour de table 60 secondes & besoins',
      format_rencontre: 'Petit-déjeuner business mensuel',
      lieu_accueil: 'Salle des Fêtes du Plateau · Brazzaville',
      presents_inscrits: 34,
      budget_rencontre: 115000,
      statut: 'Tenue avec succès',
      observations: "14 recommandations d'affaires échangées sur place et 3 nouveaux invités accueillis.",
    },
    {
      code_rencontre: 'CLB-2026-12',
      date_rencontre: '23/11/2026',
      titre_rencontre: "Immersion terrain dans l'atelier Graphik Plus de Bruno Valcourt",
      format_rencontre: "Visite d'entreprise membre",
      lieu_accueil: 'Atelier Graphik Plus · Pointe-Noire',
      presents_inscrits: 21,
      budget_rencontre: 45000,
      statut: 'Tenue avec succès',
      observations: 'Découverte des machines grand format et accords de tarifs membres signés.',
    },
    {
      code_rencontre: 'CLB-2026-13',
      date_rencontre: '13/12/2026',
      titre_rencontre: "Bilan annuel d'entraide & gala des entrepreneurs solidaires",
      format_rencontre: 'Assemblée générale du club',
      lieu_accueil: 'Salle Horizon · Brazzaville',
      presents_inscrits: 48,
      budget_rencontre: 240000,
      statut: 'Inscriptions ouvertes',
      observations: 'Présentation du rapport financier annuel de la caisse de solidarité.',
    },
  ],
  // Solidarité
  module5: [
    {
      num_operation: 'SOL-2026-088',
      date_operation: '10/11/2026',
      membre_concerne: 'Collecte mensuelle des 34 entrepreneurs actifs',
      type_mouvement: 'Contribution caisse solidarité',
      mode_reglement: 'Mobile Money Réseau',
      montant_attendu: 340000,
      montant_verse: 340000,
      statut: 'Réglé & Quittancé',
      observations:
        'Fonds de réserve mutuel porté à 2 180 000 FCFA avec double signature Président-Trésorier.',
    },
    {
      num_operation: 'SOL-2026-089',
      date_operation: '19/11/2026',
      membre_concerne: 'M. Gaston Pélissier (Sinistre électrique atelier froid)',
      type_mouvement: "Avance d'urgence coup dur",
      mode_reglement: 'Espèces trésorier en séance',
      montant_attendu: 300000,
      montant_verse: 300000,
      statut: 'Soutien décaissé',
      observations:
        'Avance solidaire sans intérêt sur 6 mois votée par le bureau pour relancer son compresseur.',
    },
    {
      num_operation: 'SOL-2026-090',
      date_operation: '28/11/2026',
      membre_concerne: 'Mme Irène Maréchal (2e échéance avance stock)',
      type_mouvement: 'Remboursement avance solidaire',
      mode_reglement: 'Mobile Money Réseau',
      montant_attendu: 200000,
      montant_verse: 120000,
      statut: 'Remboursement en cours',
      observations: 'Versement reçu ponctuellement · Solde restant de 80 000 FCFA programmé fin décembre.',
    },
  ],
};
