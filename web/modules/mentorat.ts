// Peer advice and mentoring sessions.
import { dateDuJour } from '../forms/dates';
import { compterStatut, genererCodeHorodate, sommeHorsAnnulees } from './calculs';
import type { DefinitionModule, Indicateur } from './types';

/** Prefix of the generated reference of a new record. */
const PREFIXE = 'SEA';

const INDICATEURS: Indicateur[] = [
  {
    libelle: 'Total frais salle / supports',
    estMontant: true,
    formule: (fiches) => sommeHorsAnnulees(fiches, 'frais_logistique'),
  },
  {
    libelle: 'Mentorat (Réalisée avec compte rendu)',
    formule: (fiches) => compterStatut(fiches, 'Réalisée avec compte rendu'),
  },
  { libelle: 'Total mentorat', formule: (fiches) => fiches.length },
];

export const MODULE_MENTORAT: DefinitionModule = {
  id: 'module3',
  nom: 'Conseils, Mentorat & Entraide',
  nomCourt: 'Mentorat',
  icone: 'formation',
  table: 'seances_conseil_mentorat',
  objetCentral: 'Séance de conseil ou mentorat',
  champs: [
    {
      cle: 'code_seance',
      libelle: 'N° fiche conseil',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => genererCodeHorodate(PREFIXE),
    },
    {
      cle: 'date_conseil',
      libelle: 'Date de la séance',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: dateDuJour,
    },
    { cle: 'thematique_conseil', libelle: 'Sujet ou problème traité', type: 'texte', obligatoire: true },
    {
      cle: 'mentor_animateur',
      libelle: 'Entrepreneur référent',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'domaine_appui',
      libelle: 'Domaine de conseil',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Gestion de trésorerie & Marges',
        'Fiscalité, OHADA & Contrats',
        'Vente B2B & Négociation',
        'Recrutement & Organisation équipe',
        'Résolution de crise / Impayés',
      ],
    },
    {
      cle: 'nb_participants',
      libelle: 'Membres accompagnés',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'frais_logistique',
      libelle: 'Frais salle / supports',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'statut',
      libelle: 'Statut',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: [
        'Réalisée avec compte rendu',
        'Programmée',
        'Suivi individuel actif',
        'À planifier',
      ],
    },
    { cle: 'observations', libelle: 'Conseils clés retenus', type: 'textarea' },
  ],
  colonnes: ['code_seance', 'date_conseil', 'thematique_conseil', 'mentor_animateur', 'domaine_appui', 'nb_participants'],
  triDefaut: { colonne: 'date_conseil', sens: 'desc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: 'Fiche pratique de conseil entre pairs et suivi de mentorat A4' }],
  exemples: [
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
};
