// Club meetings and events.
import { dateDuJour } from '../forms/dates';
import { compterStatut, genererCodeHorodate, sommeHorsAnnulees } from './calculs';
import { ENTREE_RENCONTRES } from './catalogue';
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
  id: ENTREE_RENCONTRES.id,
  nom: 'Rencontres, Clubs & Événements',
  nomCourt: 'Rencontres',
  icone: 'calendrier',
  table: ENTREE_RENCONTRES.table,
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
  colonnes: ENTREE_RENCONTRES.colonnes,
  triDefaut: { colonne: 'date_rencontre', sens: 'desc' },
  indicateurs: INDICATEURS,
  documents: [{ nom: "Feuille d'émargement et procès-verbal de rencontre du club A4" }],
};
