// Peer advice and mentoring sessions.
import { dateDuJour } from '../forms/dates';
import { compterStatut, genererCodeHorodate, sommeHorsAnnulees } from './calculs';
import { ENTREE_MENTORAT } from './catalogue';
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
  id: ENTREE_MENTORAT.id,
  nom: 'Conseils, Mentorat & Entraide',
  nomCourt: 'Mentorat',
  icone: 'formation',
  table: ENTREE_MENTORAT.table,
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
  colonnes: ENTREE_MENTORAT.colonnes,
  triDefaut: { colonne: 'date_conseil', sens: 'desc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: 'Fiche pratique de conseil entre pairs et suivi de mentorat A4' }],
};
