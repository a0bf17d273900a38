// Club meetings and events.
import { dateDuJour } from '../forms/dates';
import { compterStatut, genererCodeHorodate, sommeHorsAnnulees } from './calculs';
import type { DefinitionModule, Indicateur } from './types';

/** Prefix of the generated reference of a new record. */
const PREFIXE = 'VLN';

const INDICATEURS: Indicateur[] = [
  {
    libelle: 'Total budget collation / salle',
    estMontant: true,
    formule: (fiches) => sommeHorsAnnulees(fiches, 'budget_rencontre'),
  },
  { libelle: 'Rencontres (Tenue avec succès)', formule: (fiches) => compterStatut(fiches, 'Tenue avec succès') },
  { libelle: 'Total rencontres', formule: (fiches) => fiches.length },
];

export const MODULE_RENCONTRES: DefinitionModule = {
  id: 'module4',
  nom: 'Rencontres, Clubs & Événements',
  nomCourt: 'Rencontres',
  icone: 'calendrier',
  table: 'rencontres_club_entrepreneurs',
  objetCentral: 'Rencontre du réseau',
  champs: [
    {
      cle: 'code_rencontre',
      libelle: 'N° rencontre',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => genererCodeHorodate(PREFIXE),
    },
    {
      cle: 'date_rencontre',
      libelle: "Date de l'événement",
      type: 'date',
      obligatoire: true,
      court: true,
      auto: dateDuJour,
    },
    { cle: 'titre_rencontre', libelle: 'Thème de la rencontre', type: 'texte', obligatoire: true },
    {
      cle: 'format_rencontre',
      libelle: 'Format de réunion',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Petit-déjeuner business mensuel',
        "Visite d'entreprise membre",
        'Soirée speed-networking',
        'Assemblée générale du club',
        'Foire / Exposition collective',
      ],
    },
    {
      cle: 'lieu_accueil',
      libelle: 'Lieu ou entreprise hôte',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'presents_inscrits',
      libelle: 'Participants inscrits',
      type: 'entier',
      obligatoire: true,
      court: true,
    },
    {
      cle: 'budget_rencontre',
      libelle: 'Budget collation / salle',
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
        'Tenue avec succès',
        'Inscriptions ouvertes',
        'En préparation',
        'Reportée',
      ],
    },
    { cle: 'observations', libelle: 'Ordre du jour & invités', type: 'textarea' },
  ],
  colonnes: ['code_rencontre', 'date_rencontre', 'titre_rencontre', 'format_rencontre', 'presents_inscrits', 'budget_rencontre'],
  triDefaut: { colonne: 'date_rencontre', sens: 'desc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: "Feuille d'émargement et procès-verbal de rencontre du club A4" }],
  exemples: [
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
};
